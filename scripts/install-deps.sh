#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Does nothing (no apt call at all) when they are all present.
set -euo pipefail

packages=(
  # toolchain and build speed
  cmake ninja-build g++ pkg-config ccache mold
  # the benchmark smoke reads the benchmarks' JSON output
  jq
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the second compiler: libFuzzer, ASan, UBSan and TSan (scripts/fuzz.sh, scripts/sanitize.sh)
  clang-14 libclang-rt-14-dev
  # zlib (its crc32 is the reference of the CRC-32 tests)
  zlib1g-dev
  # message boxes of the host layer when a display exists; its windows and events
  libsdl2-dev
  # a real X11 display for the windowed demo run and the window smoke test
  xvfb xauth
  # the windowed player's frames read back from the X server in its tests
  libx11-dev
  # GL through EGL on Mesa (surfaceless, llvmpipe) for the OpenGL device
  libegl-dev libgl-dev libgles-dev libopengl-dev libgl1-mesa-dri
  # the GLU tessellator behind the 2D polygon tessellation (CPU only)
  libglu1-mesa-dev
  # the rigid-body dynamics under the 3D physics kit layer (single precision, found through pkg-config)
  libbullet-dev
  # digests of the platform layer (SHA-1, MD5)
  libssl-dev
  # downloads of the WWW class over HTTP and HTTPS
  libcurl4-openssl-dev
  # block compression of archives and bundles (found through pkg-config)
  liblz4-dev liblzma-dev
  # DXT block encoding of CPU images (stb_dxt, found through pkg-config)
  libstb-dev
  # the JSON document, parser and writers of the JSON transfers
  rapidjson-dev
  # the managed runtime (non-moving collector), its class library, the class library's native
  # helper (mono-runtime-common: number formatting, the clock, files) and the C# compiler
  libmonoboehm-2.0-1 libmonoboehm-2.0-dev libmono-corlib4.5-cil mono-runtime-common mono-mcs
  # benchmark peers (used only under Benchmarks/)
  libmimalloc-dev libabsl-dev libconcurrentqueue-dev libtbb-dev libxxhash-dev libicu-dev libglm-dev
  libmeshoptimizer-dev libimath-dev libreaderwriterqueue-dev libboost-dev libturbojpeg0-dev libchipmunk-dev libeigen3-dev
  libpolyclipping-dev
  # the audio kit's mixing and resampling peers (OpenAL Soft's loopback device, libsamplerate)
  libopenal-dev libsamplerate0-dev
  # Ogg Vorbis sounds of the audio kit (libvorbisfile over libogg; the tests encode with libvorbisenc)
  libvorbis-dev libogg-dev
  # the 3D physics step's independent peer
  libode-dev
  # the player quit and start-up benchmarks' peer (an engine run as a whole program, never linked)
  godot3-server
  # PNG and JPEG loading and encoding of images and screenshots
  libpng-dev libjpeg62-turbo-dev
  # offline checks of the GLSL texts the shader writer tool packs
  glslang-tools
)

# One query for the whole list: one per package costs seconds on a busy machine, on every build,
# test and fuzz run.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
