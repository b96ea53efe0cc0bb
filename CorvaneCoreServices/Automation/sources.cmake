target_sources(CorvaneCoreServices PRIVATE
  Automation/Automation.cpp
  Automation/Automation.h
  Automation/AutomationResults.cpp
)
