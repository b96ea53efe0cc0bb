# With CORVANE_PCH, every target built on Qt parses the headers that nearly all
# of the suite's sources include once, as a precompiled header, instead of once
# per source: they took about half of each file's compile time. It is off by
# default, so that a developer's build still finds a source that forgot one of
# its includes.
option(CORVANE_PCH "Precompile the common standard, Qt and test headers per target" OFF)

set(CORVANE_PCH_HEADERS
  <algorithm> <chrono> <functional> <map> <memory> <mutex> <optional> <source_location>
  <string> <thread> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QObject> <QRegularExpression>
  <QString> <QStringList> <QUrl> <QVariant> <QVariantMap>)
set(CORVANE_PCH_TEST_HEADERS <gmock/gmock.h> <gtest/gtest.h>)

# Two targets carry the precompiled headers, one for the suite's code and one
# for its tests, and every other target reuses theirs: a header precompiled per
# target took about 180 MB of disk each, more than all of a tree's objects.
# The compiler checks that a reused header was built with the same options and
# macros it reads; a mismatch is a warning, an error under CORVANE_WERROR.
function(corvane_add_pch_carrier name)
  set(source "${CMAKE_BINARY_DIR}/generated/${name}.cpp")
  file(WRITE "${source}" "// Carries the precompiled headers that the other targets reuse.\n")
  add_library(${name} OBJECT "${source}")
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_compile_options(${name} PRIVATE -pthread)
endfunction()

function(corvane_precompile_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
    return()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  # Reusing costs nothing, but a target of a few sources gains little from it.
  if(NOT libs MATCHES "Qt6::|Corvane" OR count LESS 4)
    return()
  endif()
  # The threads option defines a macro that the standard headers read: with it
  # everywhere, a target built without it can reuse the headers too.
  target_compile_options(${target} PRIVATE -pthread)
  if(libs MATCHES "GTest::")
    target_precompile_headers(${target} REUSE_FROM CorvanePchTests)
  else()
    target_precompile_headers(${target} REUSE_FROM CorvanePchCode)
  endif()
endfunction()

# Called once, after every folder has added its targets.
function(corvane_precompile_folder dir)
  if(NOT CORVANE_PCH)
    return()
  endif()
  if(NOT TARGET CorvanePchCode)
    corvane_add_pch_carrier(CorvanePchCode Qt6::Core)
    target_precompile_headers(CorvanePchCode PRIVATE ${CORVANE_PCH_HEADERS})
    corvane_add_pch_carrier(CorvanePchTests Qt6::Core GTest::gmock GTest::gtest)
    target_precompile_headers(CorvanePchTests PRIVATE ${CORVANE_PCH_HEADERS} ${CORVANE_PCH_TEST_HEADERS})
  endif()
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    corvane_precompile_target(${target})
  endforeach()
  get_property(folders DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    corvane_precompile_folder("${folder}")
  endforeach()
endfunction()
