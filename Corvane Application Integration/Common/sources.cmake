list(APPEND CORVANE_INTEGRATION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Common.h
  ${CMAKE_CURRENT_LIST_DIR}/CommonConsent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommonDocumentCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommonFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommonLinkFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommonLinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommonMail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommonPrint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommonReply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommonSaveAndSync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommonSignIn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MailContent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MailContent.h
)
