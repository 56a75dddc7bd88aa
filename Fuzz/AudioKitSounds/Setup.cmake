# The seeds encode Ogg Vorbis with libvorbisenc (the kit itself decodes through libvorbisfile).
if(NOT TARGET PkgConfig::AUDIOKIT_FUZZ_VORBISENC)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(AUDIOKIT_FUZZ_VORBISENC REQUIRED IMPORTED_TARGET GLOBAL vorbisenc vorbis ogg)
endif()
target_link_libraries(${EXE} PRIVATE PkgConfig::AUDIOKIT_FUZZ_VORBISENC)
