target_sources(CorvaneCoreServices PRIVATE
  Automation/AttachmentInsertion.cpp
  Automation/AttachmentInsertion.h
  Automation/Automation.cpp
  Automation/Automation.h
  Automation/AutomationAttachmentFiling.cpp
  Automation/AutomationCheckinActions.cpp
  Automation/AutomationDispatcher.cpp
  Automation/AutomationFilingSupport.cpp
  Automation/AutomationFilingSupport.h
  Automation/AutomationInsertion.cpp
  Automation/AutomationMailFiling.cpp
  Automation/AutomationResults.cpp
  Automation/AutomationSaveDrivers.cpp
)
