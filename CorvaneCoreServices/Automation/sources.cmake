target_sources(CorvaneCoreServices PRIVATE
  Automation/AttachmentInsertion.cpp
  Automation/AttachmentInsertion.h
  Automation/AutomationAttachmentFiling.cpp
  Automation/AutomationCheckinActions.cpp
  Automation/AutomationDispatcher.cpp
  Automation/AutomationFilingSupport.cpp
  Automation/AutomationFilingSupport.h
  Automation/AutomationInsertion.cpp
  Automation/AutomationMailFiling.cpp
  Automation/AutomationSaveDrivers.cpp
)
# The drivers are members of the class that the automation switches declare:
# their lines name that class.
set_source_files_properties(
  Automation/AutomationAttachmentFiling.cpp
  Automation/AutomationCheckinActions.cpp
  Automation/AutomationDispatcher.cpp
  Automation/AutomationInsertion.cpp
  Automation/AutomationMailFiling.cpp
  Automation/AutomationSaveDrivers.cpp
  PROPERTIES CORVANE_LOG_UNIT Automation)
