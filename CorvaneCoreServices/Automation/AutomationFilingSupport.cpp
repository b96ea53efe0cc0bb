#include "Automation/AutomationFilingSupport.h"

#include "Foundation/Constants.h"
#include "Foundation/StandardOutput.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"


namespace AutomationFilingSupport {

QStringList readMetadataRecords(const QString& metadataPath)
{
    QString text;
    Global::ReadPRF(metadataPath, text);
    if (!text.isEmpty())
        printLine(text.trimmed());
    return text.split(QStringLiteral(";}"));
}

void notifyOutcome(std::optional<qsizetype> count, const QString& items)
{
    const QString subtitle = count ? Constants::SuccessfullySaved() + QLatin1Char(' ') + QString::number(*count) +
                                         QLatin1Char(' ') + items
                                   : QStringLiteral("Failed to save ") + items + QLatin1Char(' ');
    ApiHelper().showDetailedNotificationAlert(count.has_value(), subtitle, QString());
}

QString printed(const QList<FilingEntry>& records)
{
    QStringList entries;
    for (const FilingEntry& record : records) {
        QStringList pairs;
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            pairs << it.key() + QStringLiteral(": ") + it.value();
        entries << QLatin1Char('[') + pairs.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace AutomationFilingSupport
