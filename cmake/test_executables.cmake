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
# The time limit of a test of `label`: a test that hangs fails by its name
# within it, instead of holding the whole run until CI's own limit ends it
# with no name. Generous: a busy two-core machine running the tests under the
# sanitizers takes many times as long as an idle one; slow tests get more.
function(varnel_test_timeout label out)
  if(label MATCHES "_slow$")
    set(${out} 900 PARENT_SCOPE)
  else()
    set(${out} 300 PARENT_SCOPE)
  endif()
endfunction()

# Gives every test of the calling directory that add_test made without a time
# limit the limit of its label. Call it after the directory's last add_test.
function(varnel_limit_test_times)
  get_directory_property(tests TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT timeout)
    if(NOT timeout)
      get_test_property(${test} LABELS label)
      varnel_test_timeout("${label}" timeout)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout})
    endif()
  endforeach()
endfunction()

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
  varnel_test_timeout(${arg_LABEL} timeout)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${arg_LABEL} TIMEOUT ${timeout})
endfunction()
