/* xpm_server_read.c: the oracle of X11 reading: each XPM file as libXpm reads it onto a
 * real X server (XpmReadFileToImage, a TrueColor visual), every pixel back in RGBA.
 *   xpm_server_read FILE...   (the display from $DISPLAY)
 * For each file one line "STATUS WIDTH HEIGHT" (only STATUS when no image was made),
 * then one line per row of pixels as RRGGBBAA in hexadecimal, AA 00 where the shape
 * mask leaves the pixel out. Status 2 when the display has no TrueColor visual. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/xpm.h>

#include <stdio.h>
#include <string.h>

/* The component of a pixel under a visual's mask, as 8 bits. */
static unsigned component(unsigned long pixel, unsigned long mask) {
    unsigned shift = 0;
    unsigned long bits = mask;
    while (bits != 0 && (bits & 1) == 0) bits >>= 1, ++shift;
    unsigned long value = (pixel & mask) >> shift;
    unsigned width = 0;
    while (bits != 0) bits >>= 1, ++width;
    return width >= 8 ? (unsigned)(value >> (width - 8)) : (unsigned)(value * 255 / ((1ul << width) - 1));
}

int main(int argc, char **argv) {
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xpm_server_read: cannot open the display\n");
        return 2;
    }
    const int screen = DefaultScreen(display);
    XVisualInfo want;
    memset(&want, 0, sizeof want);
    want.screen = screen;
    want.class = TrueColor;
    int found = 0;
    XVisualInfo *visual = XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &want, &found);
    if (visual == NULL || found == 0) {
        fprintf(stderr, "xpm_server_read: the display has no TrueColor visual\n");
        XCloseDisplay(display);
        return 2;
    }
    const Colormap colormap = XCreateColormap(display, RootWindow(display, screen), visual->visual, AllocNone);
    for (int i = 1; i < argc; ++i) {
        XpmAttributes attributes;
        memset(&attributes, 0, sizeof attributes);
        attributes.valuemask = XpmVisual | XpmColormap | XpmDepth;
        attributes.visual = visual->visual;
        attributes.colormap = colormap;
        attributes.depth = (unsigned)visual->depth;
        XImage *image = NULL, *shape = NULL;
        const int status = XpmReadFileToImage(display, argv[i], &image, &shape, &attributes);
        if (image == NULL) {
            printf("%d\n", status);
            continue;
        }
        printf("%d %d %d\n", status, image->width, image->height);
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const unsigned alpha = shape == NULL || XGetPixel(shape, x, y) ? 0xFF : 0;
                printf("%s%02x%02x%02x%02x", x ? " " : "", component(pixel, visual->red_mask),
                       component(pixel, visual->green_mask), component(pixel, visual->blue_mask), alpha);
            }
            printf("\n");
        }
        XDestroyImage(image);
        if (shape != NULL) XDestroyImage(shape);
        XpmFreeAttributes(&attributes);
    }
    XFreeColormap(display, colormap);
    XFree(visual);
    XCloseDisplay(display);
    return fflush(stdout) == 0 ? 0 : 1;
}
