include(GoogleTest)

# corvane_add_gtest(<target> LABEL <label> SOURCES ... [LIBS ...])
# One test executable; every case becomes its own CTest test, so each runs in a
# fresh process with a fresh temporary home.
function(corvane_add_gtest target)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT 120
  )
endfunction()

# Test sources of one folder make one executable, so each subsystem adds its
# tests without touching a shared list.
function(corvane_add_gtest_folder target folder)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  if(sources)
    corvane_add_gtest(${target} LABEL ${ARG_LABEL} SOURCES ${sources} LIBS ${ARG_LIBS})
  endif()
endfunction()
