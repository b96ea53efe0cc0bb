list(APPEND CORVANE_INTEGRATION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ActionFlags.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ActionFlags.h
  ${CMAKE_CURRENT_LIST_DIR}/InstalledPort.h
  ${CMAKE_CURRENT_LIST_DIR}/IntegrationWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IntegrationWindows.h
  ${CMAKE_CURRENT_LIST_DIR}/LaunchUrls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LaunchUrls.h
  ${CMAKE_CURRENT_LIST_DIR}/LinkDocumentName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkDocumentName.h
  ${CMAKE_CURRENT_LIST_DIR}/ProductStartUpActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProductStartUpActions.h
  ${CMAKE_CURRENT_LIST_DIR}/SplashTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SplashTexts.h
  ${CMAKE_CURRENT_LIST_DIR}/StartUpActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartUpActions.h
)
