# Shared compile settings and the helpers every folder uses to declare its targets.

add_library(poker_options INTERFACE)
target_compile_options(poker_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(POKER_WERROR)
  target_compile_options(poker_options INTERFACE -Werror)
endif()

if(POKER_SANITIZE)
  # Applied to every target, third-party test mains included, so the runtime sees the whole
  # program. -O1 keeps the sanitized test build fast enough for the scenario tests.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -O1)
  add_link_options(-fsanitize=address,undefined)
endif()

if(POKER_TSAN)
  # ThreadSanitizer cannot share a process with AddressSanitizer.
  if(POKER_SANITIZE)
    message(FATAL_ERROR "POKER_TSAN and POKER_SANITIZE exclude each other: configure two build directories")
  endif()
  # g++ warns that ThreadSanitizer does not model std::atomic_thread_fence, which Asio's headers
  # use; our own code uses no fence, and the warning would stop a -Werror build.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()

if(POKER_FUZZ)
  # Coverage for the fuzzer in every library it drives. The engine stays out: clang 14 cannot
  # instrument its coroutine frames, and it reads no outside input besides the prefs file.
  add_compile_options($<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:NAME>,engine>>:-fsanitize=fuzzer-no-link>)
endif()

# poker_library(<name> <sources>...): a static library rooted at src/.
function(poker_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC poker_options)
endfunction()

# poker_program(<name> SOURCES ... LIBS ...): a thin main() over the libraries.
function(poker_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE poker_options ${P_LIBS})
endfunction()

# poker_test(<name> SOURCES ... LIBS ...): one GoogleTest executable per module under CTest.
# Its tests carry the executable's name as a label, so `ctest -L` runs one module's tests.
function(poker_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE poker_options test_main ${T_LIBS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES LABELS ${name} ENVIRONMENT "POKER_CONTENT_DIR=${PROJECT_SOURCE_DIR}/content")
endfunction()

# poker_bench(<name> SOURCES ... LIBS ...): a Google Benchmark executable. In a test build it
# also runs once, briefly, as a smoke test so that benchmarks never rot.
function(poker_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE poker_options benchmark::benchmark_main ${B_LIBS})
  if(POKER_TESTS)
    add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.001)
  endif()
endfunction()

# poker_fuzz(<name> SOURCES ... LIBS ...): a libFuzzer target. Without POKER_FUZZ the same
# entry point is linked to a small driver that replays the corpus and a burst of generated
# inputs, so every test build exercises the readers with hostile bytes.
function(poker_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(POKER_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE poker_options ${F_LIBS})
  elseif(POKER_TESTS)
    add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/FuzzDriver.cpp)
    target_link_libraries(${name} PRIVATE poker_options ${F_LIBS})
    add_test(NAME ${name}.replay COMMAND ${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
endfunction()
