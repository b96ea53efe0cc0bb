include(GoogleTest)

# corvane_add_gtest(<target> LABEL <label> SOURCES ... [LIBS ...] [RESOURCE_LOCK <name>])
# One test executable; every case becomes its own CTest test, so each runs in a
# fresh process with a fresh temporary home. Cases that share something outside
# their home (the session's keyring) name it as a resource lock, so CTest runs
# them one at a time.
function(corvane_add_gtest target)
  cmake_parse_arguments(ARG "" "LABEL;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock)
  set(properties LABELS "${ARG_LABEL}" TIMEOUT 120)
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${properties}
  )
  corvane_label_thread_tests(${target} "${ARG_LABEL}" ${ARG_SOURCES})
  corvane_add_whole_run(${target})
endfunction()

# <target>.Whole runs every case of the executable in one process, in order, as
# a program runs one operation after another: state that one case leaves for
# the next shows here and nowhere else. It runs in a test session of its own
# (display, bus, keyring), so it needs no lock beside the single cases. Label
# "whole": the plain pass runs it, the sanitizer passes do not. Its cost puts
# it ahead of the single cases in a parallel run: started last, the longest of
# them would end the pass minutes after everything else.
function(corvane_add_whole_run target)
  add_test(NAME ${target}.Whole
    COMMAND ${CMAKE_COMMAND} -E env --unset=CORVANE_TEST_SESSION
            ${PROJECT_SOURCE_DIR}/scripts/with-test-session $<TARGET_FILE:${target}> --gtest_brief=1)
  set_tests_properties(${target}.Whole PROPERTIES LABELS whole TIMEOUT 1200 COST 1000)
endfunction()

# What the ThreadSanitizer pass builds: the executables that hold a case
# labelled "threads".
add_custom_target(corvane-thread-tests)

# Cases named in CORVANE_THREAD_TESTS ("Suite.Case") also carry the label
# "threads", which the ThreadSanitizer pass runs. The cases are known only when
# CTest discovers them, so the labels are set by a script that runs after; the
# sources tell which executables the pass needs.
function(corvane_label_thread_tests target label)
  if(label STREQUAL "threads")
    add_dependencies(corvane-thread-tests ${target})
  endif()
  if(NOT CORVANE_THREAD_TESTS)
    return()
  endif()
  foreach(source IN LISTS ARGN)
    file(READ "${source}" text)
    foreach(name IN LISTS CORVANE_THREAD_TESTS)
      string(REPLACE "." ", " declared "${name})")
      string(FIND "${text}" "${declared}" at)
      if(NOT at EQUAL -1)
        add_dependencies(corvane-thread-tests ${target})
        break()
      endif()
    endforeach()
  endforeach()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_thread_labels.cmake")
  file(WRITE "${script}"
    "foreach(name IN ITEMS ${CORVANE_THREAD_TESTS})\n"
    "  list(FIND ${target}_TESTS \"\${name}\" found)\n"
    "  if(NOT found EQUAL -1)\n"
    "    set_tests_properties(\"\${name}\" PROPERTIES LABELS \"${label};threads\")\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# Test sources of one folder make one executable, so each subsystem adds its
# tests without touching a shared list.
function(corvane_add_gtest_folder target folder)
  cmake_parse_arguments(ARG "" "LABEL;RESOURCE_LOCK" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  if(sources)
    corvane_add_gtest(${target} LABEL ${ARG_LABEL} SOURCES ${sources} LIBS ${ARG_LIBS}
      RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
endfunction()
