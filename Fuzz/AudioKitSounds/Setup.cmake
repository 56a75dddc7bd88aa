# The seeds encode Ogg Vorbis with libvorbisenc and MP3 with libmp3lame (the kit itself decodes
# through libvorbisfile and libmpg123).
if(NOT TARGET PkgConfig::AUDIOKIT_FUZZ_VORBISENC)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(AUDIOKIT_FUZZ_VORBISENC REQUIRED IMPORTED_TARGET GLOBAL vorbisenc vorbis ogg)
  pkg_check_modules(AUDIOKIT_FUZZ_LAME REQUIRED IMPORTED_TARGET GLOBAL lame)
endif()
target_link_libraries(${EXE} PRIVATE PkgConfig::AUDIOKIT_FUZZ_VORBISENC PkgConfig::AUDIOKIT_FUZZ_LAME)
