# The link parser, the checks of link values and the link-file reader: pure
# code that the fuzz targets build on their own as well.
set(CORVANE_LINK_PARSER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CVLHandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DlkFileText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentIdCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkServerName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkVerbs.cpp
)
list(APPEND CORVANE_INTEGRATION_SOURCES ${CORVANE_LINK_PARSER_SOURCES})
