# The Debian packages that building and testing need, and the function that
# installs those missing. Sourced by the other scripts.
# shellcheck shell=bash disable=SC2034 # they use the lists

# The native programs without their tests (-DBINDLE_TESTS=OFF), and what
# installing them needs; the packages' builds are such builds.
build_packages=(cmake make g++ libcli11-dev nlohmann-json3-dev)
# The native build and its tests, the manual pages' checks and examples among them.
native_packages=("${build_packages[@]}" libgtest-dev libgmock-dev mandoc groff-base jq)
# The Python package's tests.
python_packages=(python3 python3-pytest python3-hypothesis)
# The format and lint checks, the sanitizer build and the fuzz targets.
check_packages=(clang libclang-rt-14-dev clang-format clang-tidy)
# The Windows builds, 32-bit and x86-64, and Wine to run them; wine32 is of
# the i386 architecture, wine64 runs the x86-64 build.
windows_packages=(g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 wine wine64 wine32:i386)
# Making the packages and lintian's check of the .deb (besides build_packages).
package_packages=(dpkg-dev file lintian)
# The packages' install tests; pkgconf serves the C program that they build
# against the library as installed.
package_test_packages=(man-db unzip pkgconf)

# Installs the packages named as arguments that are not installed yet, as root
# or through sudo, with one line per step; apt's output goes to a log that is
# shown only when a step fails. Needs neither root nor sudo when nothing is
# missing.
install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Missing Debian packages: ${missing[*]}" >&2
            echo "Installing them needs root: run scripts/setup as root, or install sudo and allow this user to use it." >&2
            return 1
        fi
        # sudo resets the environment; debconf asks no questions only when told so.
        as_root=(sudo DEBIAN_FRONTEND=noninteractive)
        echo "Installing packages through sudo"
    fi
    local log
    log=$(mktemp "${TMPDIR:-/tmp}/bindle-apt.XXXXXX.log")
    local apt=("${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 -y -q)

    local architecture
    for architecture in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*://p' | sort -u); do
        dpkg --print-foreign-architectures | grep -qx "$architecture" && continue
        echo "Adding the $architecture architecture to dpkg, for $(printf '%s\n' "${missing[@]}" | grep ":$architecture$" | paste -sd ' ')"
        run_logged "$log" "${as_root[@]}" dpkg --add-architecture "$architecture" || return 1
    done
    echo "Updating the package lists"
    run_logged "$log" "${apt[@]}" update || return 1
    echo "Installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive run_logged "$log" "${apt[@]}" install --no-install-recommends "${missing[@]}" ||
        return 1
    rm -f "$log"
}

# Runs a command with its output appended to the log; shows the log and keeps
# it when the command fails.
run_logged() {
    local log=$1
    shift
    "$@" </dev/null >>"$log" 2>&1 && return 0
    cat "$log" >&2
    echo "Failed: $* (the log: $log)" >&2
    return 1
}
