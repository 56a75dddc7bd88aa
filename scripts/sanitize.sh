#!/usr/bin/env bash
# Builds the tests with clang under ASan+UBSan, and separately under TSan, each in its own build
# folder with the memory manager on the system heap, and runs them: every test under ASan+UBSan,
# the tests that run threads under TSan. Exits non-zero on any failure or report.
#   SANITIZE=address|thread  run one of the two suites only (default: both)
#   BUILD_JOBS, TEST_JOBS    as for scripts/test.sh (the TSan suite runs up to three times
#                            TEST_JOBS tests at once: see below)
#   --configure              only configure the suites' build folders (CI does it beside the gcc
#                            build: cmake's configure runs on one core)
#   --build                  only configure and build them (CI builds a folder in the background
#                            before its suite's step)
set -euo pipefail
configure_only=0 build_only=0
[ "${1:-}" = --configure ] && configure_only=1
[ "${1:-}" = --build ] && build_only=1
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${BUILD_JOBS:-$(nproc)}"
test_jobs="${TEST_JOBS:-$(nproc)}"
suites="${SANITIZE:-address thread}"

bash "$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

# The tests that run threads: the job system and its queues, the lock-free containers, threads
# and locks, the asynchronous reads, the loading thread, the batch deletion, the per-thread
# current graphics device, the archive converter, the background workers, the bundle cache, the
# geometry jobs, the bundle registry and bundle loading, the vertex declarations, the compute
# buffers, the device client with its command stream (also in front of the OpenGL device), the
# screenshot writer, the mesh batching jobs, the speech engine's answers, the render-surface
# owner lookups, a material's recorded pass replayed by the device worker, the mesh uploads and
# vertex formats looked up from several threads, and the director's time advance and prepare jobs
# over real player-loop frames, a skinning pass waiting for the job that writes its palette,
# mesh render nodes prepared by jobs with the deferred ones built on the main thread, scene
# culling on jobs, animation playables sampled through real frames, and a hundred skinned
# renderers skinned through the per-frame hook on the job workers (directly and over the threaded
# device client), sprite nodes prepared the same way and drawn in batches filled by geometry
# jobs, and light culling over real workers.
tsan_targets=(CoreTests LoadingTests ObjectsTests MeshVertexDataTests MeshesTests GfxDeviceTests GfxDeviceGLESTests TexturesTests ShadersTests NetworkingTests DataFolderBuilderTests PlayerTests PlatformWindowsTests DirectorTests RenderingTests AnimationTests)
tsan_tests='^(Job|GlobalJobSystem|LockFree|Thread|CrossThread|ReadWriteLock|Semaphore|AsyncRead|PreloadManager|LoadOperations|BatchDelete|ArchiveConverter|ArchiveReader\.(TwoThreads|ThreadsSharing)|BackgroundWorkers|StreamedMemoryFile|Caching|GeometryJobs|AssetBundleManager|VertexDeclarationCache|GfxDeviceClient|GfxDeviceCommandStream|AssetBundleLoading|AssetBundleRequestRoad|DownloadHandlerAssetBundle|ScreenshotTest|PluginEventQueue|MeshBatching|Speech|RenderTextureTest\.SurfaceOwner|MaterialThreadedClient|MeshThreadedUpload|VertexFormatThreads|Workers/DirectorFrames|DirectorFrameTest|AnimationPlayableFrameTest|AnimationPlayableRoadTest|MeshSkinning\.ThePassWaits|MeshRendererPreparation|SceneCulling|SkinnedMeshRendererThreads|AnimatorBindingsRoadTest|SpriteBatching|SpritePreparation|LightCulling|ShadowCasterCulling\.(Jobs|AddedLights)|ShadowMapSetup\.Prepare|ShadowCasterShaderTest\.Cascades|ShadowCasterRoad|ForwardLoopThreads|LineRendererTest\.ManyLines|LODGroupRoadTest|BillboardBatching|BillboardRoad|AnimationModuleTest\.Skinning|LensFlareTest\.Visibility|AnimatorControllerFrameTest|ShadowCasterCulling\.Jobs|ShadowMapSetup\.(Prepare|Cascades)|SmallBlockAllocator\.ElementsAnExitedThread|RealtimeReflectionProbeTest|WWWCurlTest|DeferredShadingLoopTest|DeferredLightsTest\.A(SpotLights|DirectionalMap)|AnimatorRoadTest)'
# The allocators from several threads: heap ownership asked while pools come and go, worker frees
# of main-heap blocks, blocks of every allocator freed across threads, the shared small blocks.
tsan_tests="${tsan_tests%)}|DynamicHeapAllocator\.OwnershipQuestionsFromAnotherThread|MemoryManager\.(Worker|BlocksOfEveryAllocator|FreedBlocksOf129)|SmallBlockAllocator\.(Concurrent|ElementsCached)|ThreadsafeLinearAllocator\.Concurrent)"
# The camera motion vectors: their draws are sorted on a job and drawn on render jobs.
tsan_tests="${tsan_tests%)}|CameraMotionVectorsTest)"
# Batched submissions travel through the shared queue beside the submitters' own lanes.
tsan_tests="${tsan_tests%)}|BatchedJobSubmitter)"
# The deferred path with reflections on, through its sort and classify jobs.
tsan_tests="${tsan_tests%)}|DeferredReflectionsLoopTest)"
# The legacy deferred path: its leftovers and transparent objects go through the forward loop's jobs.
tsan_tests="${tsan_tests%)}|LegacyDeferredLoopTest)"
# The root motion road tests: their frames run on the job system's workers.
tsan_tests="${tsan_tests%)}|AnimatorRootMotionRoadTest|HumanScales/AnimatorHumanScaleRoadTest)"
# The Animators' batched update: its state, retarget, IK and write job groups.
tsan_tests="${tsan_tests%)}|AnimatorUpdateTest|Workers/AnimatorUpdateBatchTest)"
# The proxy volume cells sampled in items on worker threads.
tsan_tests="${tsan_tests%)}|ProxyVolumeTest\.CellsAreSampled)"
# Probe-lit render nodes finding their light-probe cell on the preparation jobs.
tsan_tests="${tsan_tests%)}|NodeProbeCellTest)"
# Target matching and the IK passes over frames whose Animator jobs run on the workers.
tsan_tests="${tsan_tests%)}|AnimatorTargetMatchingTest|AnimatorIKPassTest)"
# The Animator's recorder over real frames: the batched update's job groups record and play back.
tsan_tests="${tsan_tests%)}|AnimatorRecorderTest)"
tsan_tests="${tsan_tests%)}|CullingGroupTest\.(ADisposalQueued|JobsOverBlocks))"
tsan_tests="${tsan_tests%)}|OcclusionCullingTest|OcclusionRoadTest)" # occlusion query jobs, then renderer culling
# The physics kit layer's step runs as a job on the workers; its reports are read on the caller.
tsan_targets+=(PhysicsKitTests)
tsan_tests="${tsan_tests%)}|PxSceneTests|PxFoundation\.Every)"
# Closest rays of the lens flares' visibility jobs, cast from four threads at once.
tsan_targets+=(PhysicsTests)
tsan_tests="${tsan_tests%)}|RaycastModuleTest\.ClosestRaysFromSeveralThreads)"
# The audio kit's mixer runs on its timer thread and SDL's audio thread; releases wait for it.
tsan_targets+=(PlatformAudioKitTests)
tsan_tests="${tsan_tests%)}|AudioKitMixerThread|AudioKitOutput\.Sdl)"
# The kit's live-handle lists, read without a lock while another thread registers and releases.
tsan_tests="${tsan_tests%)}|AudioKit\.HandlesStayLiveToAnotherThread)"
# The particle gravity warning, asked for at once by update jobs on several workers.
tsan_targets+=(ParticleSystemTests)
tsan_tests="${tsan_tests%)}|InitialModule\.MissingPhysicsWarns)"
tsan_tests="${tsan_tests%)}|ParticleFrameTest)" # the frame update on four workers
# The velocity and force modules over real frames, and wind zones changed while the update jobs run.
tsan_tests="${tsan_tests%)}|VelocityFrameTest|ForceFrameTest)"
# Particle geometry jobs writing billboards on the workers and releasing their buffer references there.
tsan_tests="${tsan_tests%)}|ParticleGeometryJobsTest|ParticleQuads\.AGeometryJob|ParticleSort\.ASortedGeometryJob)"
# A system destroyed while its held geometry jobs run (freed by the worker dropping the last
# reference), and a script write waiting on the geometry fence while another thread opens the gate.
tsan_tests="${tsan_tests%)}|ParticleGeometryJobsInFlightTest)"
# Mesh-particle and trail jobs on the workers, dropping their mesh and buffer references there.
tsan_tests="${tsan_tests%)}|ParticleMeshTrailJobsTest)"
# Two geometry jobs of one system evaluating its render-time curves at once, each with its own caches.
tsan_tests="${tsan_tests%)}|UVModule\.TwoGeometryJobsEvaluatingOneSystemAtOnce)"
# The noise module's jobs on four workers, also submitted and waited for from inside a job.
tsan_tests="${tsan_tests%)}|NoiseModule|NoiseFrameTest)"
# Sub-emitters delivered after the frame's update jobs, and a device holding the frame's particle
# lights until the frame's fence.
tsan_tests="${tsan_tests%)}|SubEmitterTest|LightsSystemTest\.TheFrameFence)"
# The kit cloth scene steps every cloth as one job on the workers; the cloth module's step waits for it.
tsan_tests="${tsan_tests%)}|ClothKitFixture|ClothModuleTest)"
# The Cloth component over the real step: the renderers' cloth skinning jobs, then the cloth job.
tsan_tests="${tsan_tests%)}|ClothTest)"
# The canvas's transform, batch and geometry jobs on 2 and 8 workers, and its buffers read after.
tsan_targets+=(UITests)
tsan_tests="${tsan_tests%)}|CanvasRendererTest|CanvasGeometryTest)"
# Not run under ASan: the real X11 window (the X server's client library under ASan). The
# runtime layer's own live tests and the player executable's runs, which ASan's stack bookkeeping
# cannot follow (the runtime's collector scans raw stacks and its exceptions unwind past
# instrumented frames), are not built in the sanitizer builds (Runtime/Mono/LiveTests, Player).
asan_excluded='^(HostX11Window|GLX11Window|ScreenX11Window|PresentationX11Window|ClipboardX11Window)\.'
# Mesa's software rasterizer renders on the calling thread: its own uninstrumented worker threads
# only add noise, and once crashed the leak checker's stop-the-world at exit.
export LP_NUM_THREADS="${LP_NUM_THREADS:-0}"
# What the managed runtime holds until exit is not a leak of ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0}"

source "$root/scripts/clang-build.sh"

for suite in $suites; do
  case "$suite" in
    address)
      build="${ASAN_BUILD_DIR:-$root/build-asan}"
      clang_configure "$build" address
      [ "$configure_only" -eq 1 ] && continue
      cmake --build "$build" -j"$jobs"
      [ "$build_only" -eq 1 ] && continue
      export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
      export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
      # Each GoogleTest suite is one ctest test here ("Suite.*", PLAYER_CTEST_PER_SUITE), and a
      # library's cheap suites share one ("A.*:B.*"): its tests share one process, which pays the
      # sanitizer's start-up and the leak checker's exit once.
      if ! ctest --test-dir "$build" --output-on-failure -j"$test_jobs" -LE Layering -E "$asan_excluded"; then
        # The leak checker has crashed at exit after a passing GL test ("Tracer caught signal"):
        # walking the dynamic thread-local blocks the GL driver left behind when it was unloaded.
        # The checker failed, not the test. Only tests that failed that way alone run once more,
        # with thread-local storage left out of the leak roots; any other failure stands, and the
        # tests of each suite that failed so run once more one at a time, each in its own process,
        # to name the ones that fail (a suite stops at its first crash, and a leak found at its
        # exit names no test).
        log="$build/Testing/Temporary/LastTest.log"
        verdicts="$(awk '/^[0-9]+\/[0-9]+ Test: /{name=$3; tracer=0}
                          /^Tracer caught signal/{tracer=1}
                          /^Test Failed\./{print (tracer ? "tracer " : "other ") name}' "$log")"
        if [ -z "$verdicts" ] || grep -q '^other ' <<<"$verdicts"; then
          sed -n 's/^other //p' <<<"$verdicts" | while read -r name; do
            bash "$root/scripts/run-suite-alone.sh" "$build" "$name" || true
          done
          exit 1
        fi
        names="$(sed 's/^tracer //' <<<"$verdicts")"
        rerun="^($(sed 's/[][().*+?^$|]/\\&/g' <<<"$names" | paste -sd'|'))\$"
        echo "Running again after a leak-checker crash: $(paste -sd' ' <<<"$names")"
        LSAN_OPTIONS="$LSAN_OPTIONS:use_tls=0" \
          ctest --test-dir "$build" --output-on-failure --no-tests=error -R "$rerun"
        echo "Leak-checker re-runs (use_tls=0): $(wc -l <<<"$names") test(s), all passed"
      else
        echo "Leak-checker re-runs (use_tls=0): 0 tests"
      fi
      ;;
    thread)
      build="${TSAN_BUILD_DIR:-$root/build-tsan}"
      # Only the test files that define a threaded test are compiled (PLAYER_TEST_FILTER).
      clang_configure "$build" thread -DPLAYER_TEST_FILTER="$tsan_tests"
      [ "$configure_only" -eq 1 ] && continue
      targets=()
      for target in "${tsan_targets[@]}"; do
        ninja -C "$build" -t query "$target" >/dev/null 2>&1 && targets+=("$target")
      done
      cmake --build "$build" -j"$jobs" --target "${targets[@]}"
      [ "$build_only" -eq 1 ] && continue
      # The filter reads the test files' declarations: a test it missed would silently not run, so
      # the count is checked against a full build's list when there is one (CI's gcc build). Both
      # count GoogleTest tests, a suite test's ("Suite.*") read from its executable's own list, so
      # the check holds whichever way either build registers its tests (PLAYER_CTEST_PER_SUITE).
      # Counts, not names: a test of its own is named by ctest with its parameter's value
      # ("Workers/DirectorFrames.Each.../4"), a suite test's list with its index (".../1").
      labels="^($(printf '%s\n' "${tsan_targets[@]}" | sed 's/Tests$//' | paste -sd'|'))\$"
      full="${BUILD_DIR:-$root/build}"
      if [ -f "$full/CTestTestfile.cmake" ]; then
        listed() { bash "$root/scripts/list-test-names.sh" "$1" "$labels" | grep -cE "$tsan_tests" || true; }
        expected="$(listed "$full")" got="$(listed "$build")"
        if [ "$expected" != "$got" ]; then
          echo "The TSan build lists $got threaded tests, the full build in $full lists $expected:" \
               "a test file the filter dropped (PLAYER_TEST_FILTER, cmake/TestFilter.cmake)" >&2
          exit 1
        fi
        echo "TSan: $got threaded tests, as many as the full build lists"
      fi
      # Up to three times as many tests at once: each process sleeps a second at exit while the
      # engine's workers live (TSan's atexit_sleep_ms, the time it gives a report from another
      # thread), and a test takes about 0.2-0.5 s of processor time besides. At TEST_JOBS tests on
      # as many cores the cores idled for 55 % of the suite (171 of 310 core-seconds; 155 s on 2
      # cores); at three times, 19 % (81 s). The sleep stays: it is the window for reports of races
      # at exit. The extra processes are capped at 16, so a machine of many cores does not hold
      # hundreds of TSan processes' memory at once.
      tsan_extra=$((test_jobs * 2))
      [ "$tsan_extra" -gt 16 ] && tsan_extra=16
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
        ctest --test-dir "$build" --output-on-failure -j"$((test_jobs + tsan_extra))" -R "$tsan_tests"
      ;;
    *)
      echo "unknown suite '$suite' (address or thread)" >&2
      exit 2
      ;;
  esac
done
