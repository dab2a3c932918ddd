#pragma once

// The two downloads of a propagation update: the four space-weather bulletins into the user
// folder, and the HF-conditions page read into its one-line summary. Both run on the caller's
// (GUI) thread without blocking it, and end each Start with exactly one finished().
//
// Requests carry the User-Agent "kivo", always go to the network (no cache), use the system's
// proxy, check the server's certificate, follow redirects only to https and refuse a body
// larger than a bulletin or a page can be.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>


namespace kivo::net {

class TTextFetch;

// Fetches "wwv.txt", "sgarf.txt", "3-day-forecast.txt" and "27-day-outlook.txt" (in this
// order) from the folder `baseUrl` and saves each in `userFolder` under its own name, for
// TPropagationReport::Build. Shows "Downloaded file n/4" after each (not logged), then
// "Propagation Updated from SWPC" or, at the first failure, "Propagation Update from SEC
// Failed" (logged). A failed run removes the bulletin files, so the old report stays as it is.
class TBulletinDownload : public QObject {
    Q_OBJECT
public:
    static inline const QStringList kBulletins{QStringLiteral("wwv.txt"), QStringLiteral("sgarf.txt"),
                                               QStringLiteral("3-day-forecast.txt"),
                                               QStringLiteral("27-day-outlook.txt")};
    // Removes the bulletins kept in `folder`.
    static void RemoveBulletins(const QString& folder);

    explicit TBulletinDownload(QObject* parent = nullptr);
    ~TBulletinDownload() override;

    // Starts the downloads; a Start while a download runs is ignored.
    void Start(const QUrl& baseUrl, const QString& userFolder);
    bool isRunning() const;

    // How long a request may go without receiving anything (60 s unless set).
    void setTransferTimeout(int ms);
    // How long one request may take in all (5 minutes unless set).
    void setTotalDeadline(int ms);

    // Why the last run failed ("sgarf.txt: the server answered 404"), for a log; empty after
    // a run that fetched all four.
    QString errorString() const { return error_; }

signals:
    void status(const QString& text, bool logged);
    void finished(bool allFetched);

private:
    void fetchNext();
    void fail(const QString& error);

    TTextFetch* fetch_;
    QUrl base_;
    QString folder_;
    QString error_;
    int next_ = -1;
};

// Reads the HF-conditions page and makes the summary "Global HF Propagation Conditions IPS
// Low Latitude: ..." from it; shows "Updated Global Conditions from IPS" (logged) when it
// did. finished() gives the empty text on any failure (the caller then keeps its old
// "GlobalHF"), else the summary, which the caller stores as "GlobalHF".
class THfConditionsRead : public QObject {
    Q_OBJECT
public:
    explicit THfConditionsRead(QObject* parent = nullptr);
    ~THfConditionsRead() override;

    // Starts the read; a Start while a read runs is ignored.
    void Start(const QUrl& page);
    bool isRunning() const;

    void setTransferTimeout(int ms);
    void setTotalDeadline(int ms);

    // Why the last read gave no summary, for a log; empty after one that gave it.
    QString errorString() const { return error_; }

signals:
    void status(const QString& text, bool logged);
    void finished(const QString& summary);

private:
    TTextFetch* fetch_;
    QString error_;
};

} // namespace kivo::net
