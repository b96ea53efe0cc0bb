target_sources(CorvaneCoreServices PRIVATE
  Messaging/NotificationController.h
  Messaging/NotificationControllerAuthorization.cpp
  Messaging/NotificationControllerCredentials.cpp
  Messaging/NotificationControllerFlags.cpp
  Messaging/NotificationControllerLinks.cpp
  Messaging/NotificationControllerMail.cpp
  Messaging/NotificationControllerNotices.cpp
  Messaging/NotificationControllerPorts.cpp
)
