target_sources(CorvaneCoreServices PRIVATE
  Automation/Automation.cpp
  Automation/Automation.h
  Automation/AutomationCheckinActions.cpp
  Automation/AutomationDispatcher.cpp
  Automation/AutomationInsertion.cpp
  Automation/AutomationResults.cpp
  Automation/AutomationSaveDrivers.cpp
)
