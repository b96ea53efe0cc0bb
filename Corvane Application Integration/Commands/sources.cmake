list(APPEND CORVANE_INTEGRATION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CheckInCmd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CheckInCmd.h
  ${CMAKE_CURRENT_LIST_DIR}/CheckOutCmd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CheckOutCmd.h
  ${CMAKE_CURRENT_LIST_DIR}/CommandProtocol.h
  ${CMAKE_CURRENT_LIST_DIR}/DocumentCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentCommand.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadDocumentsCmd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadDocumentsCmd.h
  ${CMAKE_CURRENT_LIST_DIR}/FixedAnswerCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FixedAnswerCommands.h
  ${CMAKE_CURRENT_LIST_DIR}/WCmdLineArgs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WCmdLineArgs.h
)
