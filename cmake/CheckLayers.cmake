# cmake -DSOURCE_DIR=<CorvaneCoreServices> -P CheckLayers.cmake
# The framework's folders stand one above the other, from the ground up. A file
# includes headers of its own folder and of the folders below it; a call upward
# goes through a port that the higher folder installs. Fails, naming each
# include, when a file of a folder includes one of a folder above it, or of a
# folder that is not one of the framework's (the tests' support, say).
cmake_minimum_required(VERSION 3.20)
set(layers
  Platform Foundation Session AutomationSwitches Messaging Login Rest RestV2 RestV1 Engine Automation Program UI)
set(problems "")
list(LENGTH layers count)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  list(GET layers ${index} layer)
  list(SUBLIST layers 0 ${index} below)
  list(APPEND below ${layer})
  file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.h")
  list(FILTER files EXCLUDE REGEX "/tests/")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9]+)/.*" "\\1" included "${line}")
      if(NOT included IN_LIST below)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        string(APPEND problems "\n  ${shown} (${layer}): ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "A folder includes from above itself:${problems}")
endif()
