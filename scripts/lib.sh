# lib.sh: shared set-up for the project's scripts: the checkout's root, the number of
# build jobs, and installing missing Debian packages (quiet when all are present).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# JOBS=N bounds the compilers and the tests run at once (default: every core).
if [ -n "${JOBS:-}" ]; then
  if ! [[ $JOBS =~ ^[1-9][0-9]{0,3}$ ]]; then
    echo "JOBS must be a whole number of jobs from 1 to 9999, not '$JOBS'" >&2
    exit 2
  fi
  jobs=$JOBS
else
  jobs=$(nproc 2>/dev/null || echo 2)
fi

# ensure_packages PKG...: installs the Debian packages that are not installed yet.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# ensure_i386_packages PKG...: as ensure_packages, with Debian's i386 architecture
# added first (Wine's 32-bit half, wine32:i386, comes from it).
ensure_i386_packages() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "adding the i386 architecture"
    "${sudo[@]}" dpkg --add-architecture i386
    "${sudo[@]}" apt-get update -qq
  fi
  ensure_packages "$@"
}

# Packages every build needs.
base_packages=(cmake ninja-build g++ make pkg-config binutils libpng-dev libcli11-dev libimagequant-dev nlohmann-json3-dev)
