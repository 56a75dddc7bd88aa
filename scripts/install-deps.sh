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
  libpolyclipping-dev libimgui-dev libharfbuzz-dev libnoise-dev
  # unpacks Debian's Chipmunk2D source for the NDEBUG Chipmunk peer (fetch_chipmunk_source)
  dpkg-dev
  # the audio kit's mixing, resampling and effect peers (OpenAL Soft's loopback device,
  # libsamplerate, libsox's effects)
  libopenal-dev libsamplerate0-dev libsox-dev
  # Ogg Vorbis sounds of the audio kit (libvorbisfile over libogg; the tests encode with libvorbisenc)
  libvorbis-dev libogg-dev
  # MPEG audio and tracker modules of the audio kit (libmpg123, libopenmpt; found through
  # pkg-config); the kit's tests encode their MP3 fixtures with libmp3lame
  libmpg123-dev libopenmpt-dev libmp3lame-dev
  # movie textures: Theora video through its legacy decoder interface (found through pkg-config; the
  # tests encode movies with libtheoraenc and libvorbisenc from the same packages)
  libtheora-dev
  # webcam capture over V4L2 (libv4l2 converts every camera format; only Platform/Host uses it)
  libv4l-dev
  # the movie frame conversion benchmark's peer (used only under Benchmarks/)
  libyuv-dev
  # the 3D physics step's independent peer
  libode-dev
  # the convex cooker's peer (qhull's qh_new_qhull)
  libqhull-dev
  # the player quit and start-up benchmarks' peer (an engine run as a whole program, never linked)
  godot3-server
  # PNG and JPEG loading and encoding of images and screenshots
  libpng-dev libjpeg62-turbo-dev
  # the text module's font engine, and the face of the built-in font
  libfreetype-dev fonts-dejavu-core
  # offline checks of the GLSL texts the shader writer tool packs
  glslang-tools
)

# Debian's source of Chipmunk2D, unpacked with its patches for the benchmarks' second Chipmunk
# peer: the same release built with NDEBUG (Debian's library keeps its assertions compiled in).
# Fetched through apt with a private deb-src list of the system's Debian sources, so the
# system's own lists stay as they are. A failed fetch leaves that peer out (the benchmarks say so).
fetch_chipmunk_source() {
  local dest=/usr/local/src/chipmunk-7.0.3 system=/etc/apt/sources.list.d/debian.sources
  [ -f "$dest/src/cpSpace.c" ] && return 0
  [ -f "$system" ] && command -v dpkg-source >/dev/null || return 0
  local work sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  work="$(mktemp -d)"
  mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial"
  sed 's/^Types: deb$/Types: deb-src/' "$system" >"$work/parts/debian-src.sources"
  local options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/parts"
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
  if (cd "$work" && apt-get "${options[@]}" update -qq && apt-get "${options[@]}" source --download-only chipmunk=7.0.3-5 &&
    dpkg-source -x chipmunk_7.0.3-5.dsc chipmunk-7.0.3) >"$work/log" 2>&1; then
    $sudo mkdir -p /usr/local/src
    $sudo rm -rf "$dest"
    $sudo mv "$work/chipmunk-7.0.3" "$dest"
  else
    echo "Chipmunk2D's Debian source could not be fetched; the NDEBUG Chipmunk peer is left out:" >&2
    tail -n 5 "$work/log" >&2
  fi
  rm -rf "$work"
}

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
  fetch_chipmunk_source
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
fetch_chipmunk_source
