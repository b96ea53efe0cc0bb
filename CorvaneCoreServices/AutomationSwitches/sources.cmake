target_sources(CorvaneCoreServices PRIVATE
  AutomationSwitches/Automation.cpp
  AutomationSwitches/Automation.h
  AutomationSwitches/AutomationResults.cpp
)
