target_sources(CorvaneCoreServices PRIVATE
  Automation/Automation.cpp
  Automation/Automation.h
  Automation/AutomationResults.cpp
  Automation/AutomationAttachmentFiling.cpp
  Automation/AutomationFilingSupport.cpp
  Automation/AutomationFilingSupport.h
  Automation/AutomationMailFiling.cpp
)
