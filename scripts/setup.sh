#!/usr/bin/env bash
# Installs what the build needs (Debian packages), then configures and builds
# KestrixFax into build/. Safe to run again: it installs only what is missing.
# With --packages-only it stops after the packages. --for fuzzing (clang and
# its libFuzzer) and --for packaging (file, which cpack needs, and lintian)
# add what those scripts need. KFX_BUILD_TYPE picks the CMake build type
# (RelWithDebInfo unless told).
#   scripts/setup.sh [--packages-only] [--for fuzzing|packaging]...
set -euo pipefail
cd "$(dirname "$0")/.."

packages_only=0
extra=()
while (($#)); do
    case $1 in
    --packages-only) packages_only=1 ;;
    --for)
        case ${2:-} in
        fuzzing) extra+=(clang libclang-rt-14-dev) ;;
        packaging) extra+=(file lintian) ;;
        *) echo "setup.sh: --for takes fuzzing or packaging, not '${2:-}'" >&2; exit 2 ;;
        esac
        shift ;;
    *) echo "setup.sh: unknown argument '$1' (try --packages-only, --for fuzzing, --for packaging)" >&2; exit 2 ;;
    esac
    shift
done

packages=(build-essential cmake pkg-config googletest libgtest-dev libgmock-dev netpbm
          qt6-base-dev fonts-dejavu-core xvfb xauth x11-apps poppler-utils
          libbenchmark-dev libtiff-tools time help2man dpkg-dev
          desktop-file-utils shared-mime-info xdotool
          libtiff-dev zlib1g-dev libpng-dev libcups2-dev
          nlohmann-json3-dev parallel
          python3-dev python3-numpy python3-pil python3-pytest  # the Python module, its tests and its bench
          appstream
          graphicsmagick  # the bench tools: bench/compare.sh times the thumbnail against gm
          libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-osd  # the text recogniser
          ghostscript  # renders the known text of the recognition tests
          tesseract-ocr ocrmypdf  # bench/recognition.sh compares with them
          "${extra[@]}")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

((packages_only)) && exit 0

cmake -S . -B build -DCMAKE_BUILD_TYPE="${KFX_BUILD_TYPE:-RelWithDebInfo}" -DKFX_WERROR=ON
cmake --build build -j2
