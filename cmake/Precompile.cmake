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

function(corvane_precompile_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
    return()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  # A header compiled once costs about what two sources do.
  if(NOT libs MATCHES "Qt6::|Corvane" OR count LESS 4)
    return()
  endif()
  set(headers ${CORVANE_PCH_HEADERS})
  if(libs MATCHES "GTest::")
    list(APPEND headers ${CORVANE_PCH_TEST_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Called once, after every folder has added its targets.
function(corvane_precompile_folder dir)
  if(NOT CORVANE_PCH)
    return()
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
