# One fuzz target per reader of outside data: Fuzz/<target>/*.cpp defines the libFuzzer entry
# point and the seed writer (see Common/FuzzTarget.h). A later reader adds its folder here with
# the libraries it needs (GfxDeviceTestSupport for one that draws into the recording device).
set(FUZZ_TARGETS
  GameFolderRead
  serialized_file
  type_tree
  safe_read
  command_line
  string_parsers
  path_operations
  compression
  archive_converter
  input_state
  ArchiveReader
  InputManagerRead
  JsonRead
  LocalPathRoutines
  SettingsManagers
  ShaderKeywordsAndQueues
  StackTraceLocation
  TimeManagerState
  SingleInstanceRecord
  PrefStore
  SystemFacts
  VersionResource
  CrashDump
  mono_manager
  ScriptAssets
  cache_info
  AssetBundleRead
  ExtractIfdefBlock
  AssetBundleLoad
  triangle_strips
  GLDriverStrings
  CacheDownloadJob
  texture_blocks
  CrunchStream
  Texture2DRead
  ResourceManagerRead
  AssetBundleManifestRead
  UTF8Conversion
  NativePluginData
  ScriptFieldRead
  SerializedShader
  ShaderBlobEntry
  InputRecords
  ClipboardText
  ScreenSelectorPrefs
  HidReports
  GUIStyleRead
  RenderTextureRead
  GlslSourcePrep
  GlslProgramCache
  TextureArraysRead
  JsonUtilityOverwrite
  PNGDecode
  JPEGDecode
  LoadImage
  ComputeShaderRead
  MaterialRead
  ShaderVariantCollectionRead
  LineParametersRead
  RenderingComponents
  MuscleClipRead
  DirectorPlayerRead
  MeshRead
  MeshRendererRead
  LineTrailRendererRead
  Physics2DComponentsRead
  PhysicsComponentsRead
  TerrainDataRead
  CookedMeshRead
  ParticleSystemRead
  ParticleSystemRendererRead
  ParticleMeshShape
  ParticleModuleCalls
  ParticleRendererCalls
  ParticleTriggerParticles
  LegacyParticlesRead
  HtmlColorParse
  ControllerConstantRead
  AvatarConstantRead
  CompressedMeshRead
  AnimationClipRead
  AnimationComponentRead
  SpriteRead
  AvatarRead
  LODGroupRead
  BillboardAssetRead
  SpriteOutline
  AnimatorOverrideControllerRead
  AnimatorRead
  EnlightenSceneMappingRead
  LightmapSettingsRead
  LightProbesRead
  OcclusionData
  AudioKitSounds
  SoundResourceOpen
  AudioClipRead
  MovieData
  AudioSourceRead
  AudioFilterRead
  AudioMixerRead
  CanvasComponentsRead
  FontRead
  FontFaceLoad
  RichTextParse
  TextLayout
  TextComponentsRead
  GUITextureRead
  ScriptAssemblyCacheRead
  ShaderRecordsCacheRead
)
set(FUZZ_DEPS_serialized_file DataFolderBuilder PlatformWindows Loading)
set(FUZZ_DEPS_type_tree Player Loading)
set(FUZZ_DEPS_safe_read Player Loading)
set(FUZZ_DEPS_command_line PlatformWindows GfxDevice)
set(FUZZ_DEPS_string_parsers Core)
set(FUZZ_DEPS_path_operations Core)
set(FUZZ_DEPS_compression Core)
set(FUZZ_DEPS_archive_converter Loading PlatformWindows)
set(FUZZ_DEPS_input_state Player)
set(FUZZ_DEPS_ArchiveReader PlatformWindows Loading)
set(FUZZ_DEPS_InputManagerRead DataFolderBuilder PlatformWindows Player)
set(FUZZ_DEPS_JsonRead Serialization Objects Core)
# An entry of the builder's cache of compiled scripts, read back as a build reads it.
set(FUZZ_DEPS_ScriptAssemblyCacheRead DataFolderBuilder PlatformWindows)
# An entry of the builder's cache of the built-in shaders' records, read back as a build reads it.
set(FUZZ_DEPS_ShaderRecordsCacheRead DataFolderBuilder PlatformWindows)
# A game folder's scene text through the builder's game-folder reader and type-tree reader.
set(FUZZ_DEPS_GameFolderRead DataFolderBuilder PlatformWindows Player)
set(FUZZ_DEPS_LocalPathRoutines PlatformWindows)
set(FUZZ_DEPS_SettingsManagers Player Physics2D Physics Audio)
set(FUZZ_DEPS_ShaderKeywordsAndQueues ShaderProperties)
set(FUZZ_DEPS_StackTraceLocation Mono)
set(FUZZ_DEPS_TimeManagerState DataFolderBuilder PlatformWindows Player)
set(FUZZ_DEPS_SingleInstanceRecord PlatformWindows)
set(FUZZ_DEPS_PrefStore PlatformWindows)
set(FUZZ_DEPS_SystemFacts PlatformWindows)
set(FUZZ_DEPS_VersionResource PlatformWindows)
set(FUZZ_DEPS_CrashDump PlatformWindows)
set(FUZZ_DEPS_NativePluginData DataFolderBuilder PlatformWindows Player Mono)
set(FUZZ_DEPS_mono_manager DataFolderBuilder PlatformWindows Mono Loading)
set(FUZZ_DEPS_ScriptAssets DataFolderBuilder PlatformWindows Mono Loading)
set(FUZZ_DEPS_cache_info Loading)
set(FUZZ_DEPS_AssetBundleRead Player Loading)
set(FUZZ_DEPS_ExtractIfdefBlock GfxDevice)
set(FUZZ_DEPS_AssetBundleLoad DataFolderBuilder PlatformWindows Player Loading)
set(FUZZ_DEPS_CacheDownloadJob PlatformWindows Loading)
set(FUZZ_DEPS_triangle_strips Core)
set(FUZZ_DEPS_GLDriverStrings GfxDeviceGLES PlatformHostFakes)
set(FUZZ_DEPS_texture_blocks TextureFormats)
set(FUZZ_DEPS_CrunchStream Textures)
set(FUZZ_DEPS_Texture2DRead Player Textures GfxDeviceTestSupport)
set(FUZZ_DEPS_PNGDecode Player Textures GfxDeviceTestSupport)
set(FUZZ_DEPS_JPEGDecode Player Textures GfxDeviceTestSupport)
set(FUZZ_DEPS_LoadImage Player Textures GfxDeviceTestSupport)
set(FUZZ_DEPS_RenderTextureRead Player Textures GfxDeviceTestSupport)
set(FUZZ_DEPS_TextureArraysRead Player Textures GfxDeviceTestSupport)
set(FUZZ_DEPS_ResourceManagerRead Player Loading)
set(FUZZ_DEPS_AssetBundleManifestRead Player Loading)
set(FUZZ_DEPS_ScriptFieldRead DataFolderBuilder PlatformWindows Player Mono)
set(FUZZ_DEPS_SerializedShader ShaderBuilder Player GfxDeviceTestSupport)
set(FUZZ_DEPS_MaterialRead ShaderBuilder Player GfxDeviceTestSupport)
set(FUZZ_DEPS_ShaderBlobEntry ShaderBuilder Shaders)
set(FUZZ_DEPS_ComputeShaderRead Player Shaders GfxDeviceTestSupport)
set(FUZZ_DEPS_ShaderVariantCollectionRead ShaderBuilder Player GfxDeviceTestSupport)
set(FUZZ_DEPS_LineParametersRead Meshes)
set(FUZZ_DEPS_RenderingComponents Player Rendering)
set(FUZZ_DEPS_DirectorPlayerRead Player Director)
# ICU's conversion is the reference the UTF-8 target checks against.
find_package(ICU REQUIRED COMPONENTS uc)
set(FUZZ_DEPS_UTF8Conversion Core ICU::uc)
set(FUZZ_DEPS_InputRecords PlatformWindows)
set(FUZZ_DEPS_ClipboardText PlatformWindows PlatformHostFakes)
set(FUZZ_DEPS_ScreenSelectorPrefs PlatformWindows)
set(FUZZ_DEPS_HidReports PlatformWindows PlatformHostFakes)
set(FUZZ_DEPS_GUIStyleRead Mono Player IMGUI UI GfxDeviceTestSupport)
set(FUZZ_DEPS_GlslSourcePrep GfxDeviceGLES)
set(FUZZ_DEPS_GlslProgramCache GfxDeviceGLES PlatformWindows)
set(FUZZ_DEPS_JsonUtilityOverwrite DataFolderBuilder PlatformWindows Player ScriptingAPI)
set(FUZZ_DEPS_MuscleClipRead DataFolderBuilder PlatformWindows Player Animation)
set(FUZZ_DEPS_MeshRead DataFolderBuilder PlatformWindows Player UI GfxDeviceTestSupport)
set(FUZZ_DEPS_MeshRendererRead DataFolderBuilder PlatformWindows Player GfxDeviceTestSupport)
set(FUZZ_DEPS_LineTrailRendererRead Player GfxDeviceTestSupport)
set(FUZZ_DEPS_Physics2DComponentsRead Player Physics2D)
set(FUZZ_DEPS_PhysicsComponentsRead DataFolderBuilder PlatformWindows Player Physics Physics2D)
set(FUZZ_DEPS_TerrainDataRead DataFolderBuilder PlatformWindows Player Physics TerrainBindings)
set(FUZZ_DEPS_CookedMeshRead Player Physics)
set(FUZZ_DEPS_ParticleSystemRead DataFolderBuilder PlatformWindows Player ParticleSystem)
set(FUZZ_DEPS_ParticleSystemRendererRead DataFolderBuilder PlatformWindows Player ParticleSystem GfxDeviceTestSupport)
# Mesh records emitted from by the particle shape module's mesh and mesh renderer kinds.
set(FUZZ_DEPS_ParticleMeshShape DataFolderBuilder PlatformWindows Player ParticleSystem GfxDeviceTestSupport)
set(FUZZ_DEPS_ParticleModuleCalls PlatformWindows Player ParticleSystem)
# The particle renderer's script setters, then its vertex layout and mesh cache.
set(FUZZ_DEPS_ParticleRendererCalls PlatformWindows Player ParticleSystem)
set(FUZZ_DEPS_ParticleTriggerParticles PlatformWindows Player ParticleSystem)
set(FUZZ_DEPS_LegacyParticlesRead PlatformWindows Player ParticleSystem)
set(FUZZ_DEPS_HtmlColorParse Core)
set(FUZZ_DEPS_ControllerConstantRead DataFolderBuilder PlatformWindows Player Animation)
set(FUZZ_DEPS_AvatarConstantRead Animation)
set(FUZZ_DEPS_CompressedMeshRead DataFolderBuilder PlatformWindows Player Animation GfxDeviceTestSupport)
set(FUZZ_DEPS_AnimationClipRead DataFolderBuilder PlatformWindows Player Animation ParticleSystem)
set(FUZZ_DEPS_AnimationComponentRead DataFolderBuilder PlatformWindows Player Animation)
set(FUZZ_DEPS_SpriteRead DataFolderBuilder PlatformWindows Player)
set(FUZZ_DEPS_AvatarRead DataFolderBuilder PlatformWindows Player Animation)
set(FUZZ_DEPS_LODGroupRead DataFolderBuilder PlatformWindows Player)
set(FUZZ_DEPS_BillboardAssetRead DataFolderBuilder PlatformWindows Player)
set(FUZZ_DEPS_SpriteOutline DataFolderBuilder PlatformWindows Player GfxDeviceTestSupport)
set(FUZZ_DEPS_AnimatorOverrideControllerRead DataFolderBuilder PlatformWindows Player Animation)
set(FUZZ_DEPS_AnimatorRead PlatformWindows Player Animation)
set(FUZZ_DEPS_CanvasComponentsRead DataFolderBuilder PlatformWindows Player UI)
set(FUZZ_DEPS_FontRead Player UI)
set(FUZZ_DEPS_FontFaceLoad Player UI)
set(FUZZ_DEPS_RichTextParse UI)
set(FUZZ_DEPS_TextLayout Player UI)
set(FUZZ_DEPS_TextComponentsRead Player UI GfxDeviceTestSupport)
set(FUZZ_DEPS_GUITextureRead Player UI GfxDeviceTestSupport)

# A target's sources compile once, into fuzz_objects_<target>: for its fuzzer in the fuzz build
# (which writes the seeds and replays too, Common/FuzzerMain.cpp), for the one replay program of
# the default build (Common/ReplayMain.cpp, Fuzz/Regressions.cmake) otherwise. The common files
# compile once for every target.

# Fuzzed code is optimised as the libraries are, so a campaign runs at their speed. The default
# build only replays the seeds and kept inputs through it, a test: there it is test code. Not -O0
# to save CI's compile: these objects come first on the fuzz program's link line, so their copies
# of header functions serve the whole program (cold, 5 cores: 143 rather than 312 s of compile,
# but the fuzz smoke took 507 rather than 328 s).
if(PLAYER_FUZZ)
  set(ENGINE_FUZZ_COMPILE_OPTIONS -O1 -g1)
else()
  set(ENGINE_FUZZ_COMPILE_OPTIONS ${ENGINE_TEST_COMPILE_OPTIONS})
endif()
function(fuzz_common_object NAME)
  if(NOT TARGET fuzz_common_${NAME})
    add_library(fuzz_common_${NAME} OBJECT ${PROJECT_SOURCE_DIR}/Fuzz/Common/${NAME}.cpp)
    target_include_directories(fuzz_common_${NAME} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(fuzz_common_${NAME} PRIVATE ${ENGINE_WARNINGS} ${ENGINE_FUZZ_COMPILE_OPTIONS})
  endif()
endfunction()

function(fuzz_target_objects NAME)
  if(TARGET fuzz_objects_${NAME})
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Fuzz/${NAME}/*.cpp)
  add_library(fuzz_objects_${NAME} OBJECT ${sources})
  target_compile_options(fuzz_objects_${NAME} PRIVATE ${ENGINE_WARNINGS} ${ENGINE_FUZZ_COMPILE_OPTIONS})
  target_link_libraries(fuzz_objects_${NAME} PUBLIC ${FUZZ_DEPS_${NAME}})
  fuzz_target_setup(${NAME} fuzz_objects_${NAME})
endfunction()

# Every target's objects into the one program EXE (FuzzReplay or FuzzTargets), each target's two
# functions renamed apart (FuzzTestOneInput_<target>, WriteFuzzSeeds_<target>). In a jumbo build
# (PLAYER_JUMBO_BUILD) the targets of a batch of Fuzz/Batches.cmake compile as one translation unit
# that renames the two functions by #define around each target's files, so the engine headers they
# read are parsed once a batch rather than once a file (most of a target's compile time). The
# batches hold targets whose file-local names differ (scripts/fuzz-batches.py writes them); any
# other target compiles alone, as every target does without jumbo batches.
include(${CMAKE_CURRENT_LIST_DIR}/Batches.cmake)
function(fuzz_objects_into EXE)
  set(batched "")
  set(index 0)
  foreach(joined IN LISTS FUZZ_BATCHES)
    if(NOT PLAYER_JUMBO_BUILD)
      break()
    endif()
    string(REPLACE "," ";" batch "${joined}")
    set(content "// Generated: fuzz targets compiled as one unit (Fuzz/Targets.cmake).\n#include \"Fuzz/Common/FuzzTarget.h\"\n")
    set(deps "")
    foreach(target IN LISTS batch)
      if(NOT target IN_LIST FUZZ_TARGETS OR EXISTS ${PROJECT_SOURCE_DIR}/Fuzz/${target}/Setup.cmake)
        continue()
      endif()
      string(APPEND content "\n#define LLVMFuzzerTestOneInput FuzzTestOneInput_${target}\n"
        "#define WriteFuzzSeeds WriteFuzzSeeds_${target}\n"
        "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);\n"
        "void WriteFuzzSeeds(const std::string& folder);\n")
      file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Fuzz/${target}/*.cpp)
      foreach(source IN LISTS sources)
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        string(APPEND content "#include \"${relative}\"\n")
      endforeach()
      string(APPEND content "#undef LLVMFuzzerTestOneInput\n#undef WriteFuzzSeeds\n")
      list(APPEND deps ${FUZZ_DEPS_${target}})
      list(APPEND batched ${target})
    endforeach()
    set(jumbo ${PROJECT_BINARY_DIR}/Fuzz/Jumbo/FuzzBatch${index}_0.cpp)
    file(CONFIGURE OUTPUT ${jumbo} CONTENT "${content}")
    add_library(fuzz_batch_${index} OBJECT ${jumbo})
    target_include_directories(fuzz_batch_${index} PRIVATE ${PROJECT_SOURCE_DIR})
    # As in the libraries' batches: g++ takes the included files for headers.
    target_compile_options(fuzz_batch_${index} PRIVATE ${ENGINE_WARNINGS} ${ENGINE_FUZZ_COMPILE_OPTIONS}
      $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    list(REMOVE_DUPLICATES deps)
    target_link_libraries(fuzz_batch_${index} PUBLIC ${deps})
    target_link_libraries(${EXE} PRIVATE fuzz_batch_${index})
    math(EXPR index "${index} + 1")
  endforeach()
  foreach(target IN LISTS FUZZ_TARGETS)
    if(NOT target IN_LIST batched)
      fuzz_target_objects(${target})
      target_compile_definitions(fuzz_objects_${target} PRIVATE
        LLVMFuzzerTestOneInput=FuzzTestOneInput_${target} WriteFuzzSeeds=WriteFuzzSeeds_${target})
      target_link_libraries(${EXE} PRIVATE fuzz_objects_${target})
    endif()
  endforeach()
endfunction()

# An executable EXE of target NAME alone: the target's objects, the common support and replay,
# and MAIN's objects.
function(fuzz_target_executable NAME EXE MAIN)
  fuzz_target_objects(${NAME})
  foreach(common IN ITEMS FuzzSupport FuzzReplay ${MAIN})
    fuzz_common_object(${common})
  endforeach()
  add_executable(${EXE} $<TARGET_OBJECTS:fuzz_common_FuzzSupport> $<TARGET_OBJECTS:fuzz_common_FuzzReplay>
    $<TARGET_OBJECTS:fuzz_common_${MAIN}>)
  target_link_libraries(${EXE} PRIVATE fuzz_objects_${NAME})
  fuzz_target_setup(${NAME} ${EXE})
endfunction()

# A target that needs more than its libraries (files at run time, definitions) keeps it in
# Fuzz/<target>/Setup.cmake, included for its objects and each program EXE that links them.
function(fuzz_target_setup NAME EXE)
  if(EXISTS ${PROJECT_SOURCE_DIR}/Fuzz/${NAME}/Setup.cmake)
    include(${PROJECT_SOURCE_DIR}/Fuzz/${NAME}/Setup.cmake)
  endif()
endfunction()

# The realtime GI scene mapping as lightmap settings carry it, with its scene merge and removal.
set(FUZZ_DEPS_EnlightenSceneMappingRead Rendering)

# Lightmap settings with their scene mapping, merged into and cut out of the active settings.
set(FUZZ_DEPS_LightmapSettingsRead Player Rendering)

# Baked light probes: their tetrahedralization checked at load, then searched and interpolated.
set(FUZZ_DEPS_LightProbesRead Player Rendering)

# Baked occlusion: raw blobs, the data object that loads them and the settings, then the queries.
set(FUZZ_DEPS_OcclusionData Player Rendering)

# The audio kit's sound readers (WAV, sample bank, Ogg Vorbis), each opened and played.
set(FUZZ_DEPS_AudioKitSounds PlatformAudioKit)

# The sound layer opening a clip's resource (offset and size from the file) through the engine
# file system, then reading and writing its data.
set(FUZZ_DEPS_SoundResourceOpen Player PlatformWindows Audio)

# A clip read from a file, its sound made from a resource at the stored offset and size, played.
set(FUZZ_DEPS_AudioClipRead Player PlatformWindows Audio)
# Movie bytes and stored movie textures; the seeds are encoded with libtheoraenc and libvorbisenc.
set(FUZZ_DEPS_MovieData Player Audio PkgConfig::THEORAENC GfxDeviceTestSupport)
set(FUZZ_DEPS_AudioSourceRead Player PlatformWindows Audio)
set(FUZZ_DEPS_AudioFilterRead Player PlatformWindows Audio)
set(FUZZ_DEPS_AudioMixerRead DataFolderBuilder PlatformWindows Player Audio)
