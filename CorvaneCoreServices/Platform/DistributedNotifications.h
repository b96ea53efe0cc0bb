#pragma once

#include <QObject>
#include <QString>

// Notifications posted by one program and observed by the others of the same
// user, carried as signals on the session bus.
class DistributedNotifications : public QObject {
    Q_OBJECT
public:
    // Observes every notification posted after it was made; false from
    // `isObserving()` when there is no session bus.
    explicit DistributedNotifications(QObject* parent = nullptr);
    ~DistributedNotifications() override;

    bool isObserving() const;

    // False when the session bus cannot take the signal.
    static bool post(const QString& name, const QString& object);

signals:
    void received(const QString& name, const QString& object);

private slots:
    void onSignal(const QString& name, const QString& object);

private:
    bool m_observing = false;
};
