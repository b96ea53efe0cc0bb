#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CorvaneRestApiServices;

// What a mail action fetches from the server and hands to the mail
// composition: files to attach, what the link files stand for, and the
// documents' links. The outcome covers every fetch: it fails when any fetch
// failed, with the texts of the first failure, so a lost attachment never
// reads as a success.
class MailContent {
public:
    // "https://<server of the session>/vell/link/d/<id>".
    static QString linkText(const QString& documentID);

    // A link file per id; with `linkEveryId` every id gets its link, else only
    // those whose link file came.
    void addLinkFiles(CorvaneRestApiServices& services, const QStringList& documentIDs, const QString& servername,
                      bool linkEveryId);
    // The documents themselves, each under its attachment name.
    void addDocuments(CorvaneRestApiServices& services, const QStringList& documentIDs);

    // False with empty texts when nothing was fetched.
    bool status() const { return m_fetches > 0 && !m_failed; }
    QString message() const { return m_message; }
    QString errorDescription() const { return m_errorDescription; }

    QStringList fileNames;
    QStringList originalfileNames;
    QStringList originalfileNameExtensions;
    QList<double> originalfilesize;
    QStringList linkToDocuments;

private:
    bool addDocument(CorvaneRestApiServices& services, const QString& documentID);
    void record(bool fetched, const QString& message, const QString& errorDescription);

    qsizetype m_fetches = 0;
    bool m_failed = false;
    QString m_message;
    QString m_errorDescription;
};
