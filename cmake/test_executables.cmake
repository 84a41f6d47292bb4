# Test executables, one per folder of tests rather than one per file, each compiled as
# a few unity files: every test file re-reads GoogleTest and the other heavy headers
# and instantiates the same templates again, and every executable links its libraries
# once, so fewer and larger compilations build much faster. A test file keeps its
# helpers in an anonymous namespace with names of their own in its folder. ctest still
# runs each test case as a process of its own, under its own name.
#
# varnel_add_tests(<name> LABEL <label> SOURCES <files...> LIBRARIES <targets...>
#                  [PRECOMPILE <headers...>])
#   LABEL       one label ("engine", "app", ...); a label ending in "_slow" marks tests
#               that the sanitizer run skips, so the sanitizer tree does not build them
#   PRECOMPILE  third-party headers the sources share, precompiled with GoogleTest's
function(varnel_add_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL" "SOURCES;LIBRARIES;PRECOMPILE")
  if(VARNEL_SANITIZE AND arg_LABEL MATCHES "_slow$")
    return()
  endif()
  add_executable(${name} ${arg_SOURCES})
  # Batches of six keep both cores of a small machine busy with the larger folders.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main GTest::gmock)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${arg_PRECOMPILE})
  # One label only: the discovery script splits a list of labels into separate
  # property arguments. ctest matches labels as regular expressions, so
  # "engine_slow" is picked by -L engine and dropped by -LE slow.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${arg_LABEL})
endfunction()
