list(APPEND CORVANE_INTEGRATION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DialogReply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DialogReply.h
  ${CMAKE_CURRENT_LIST_DIR}/DialogRequests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilingActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilingWindowModel.h
  ${CMAKE_CURRENT_LIST_DIR}/MailAndAttachmentFiling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeFilters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeFilters.h
  ${CMAKE_CURRENT_LIST_DIR}/UploadSources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowTitles.cpp
)
# Parts of the filing window's model, whose class has no source file of its own.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/DialogRequests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilingActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MailAndAttachmentFiling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UploadSources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowTitles.cpp
  PROPERTIES CORVANE_LOG_UNIT FilingWindowModel)
