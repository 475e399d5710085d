# Sourced by the build scripts. The compiler cache lives outside the
# checkout, so that a fresh clone on the same machine (CI) finds what earlier
# builds left. Preprocessor mode only: direct mode gave stale objects across
# checkouts here. A cache folder given by the caller is used as it is.
if [ -z "${CCACHE_DIR:-}" ]; then
  export CCACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/mosaro-ccache"
  mkdir -p "$CCACHE_DIR"
  # Bounded: the normal, sanitized and fuzz builds together need a few GB.
  if command -v ccache >/dev/null; then ccache -M 6G >/dev/null; fi
fi
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
export CCACHE_NODIRECT=1
