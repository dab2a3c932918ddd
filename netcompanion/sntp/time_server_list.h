#pragma once

// TTimeServerList: the time servers the companion knows, one name per line, and the one the
// "Time Servers" page has selected.
//
// At start the list comes from "user_timesv.txt" in the user folder when that exists, else
// from "timesv.txt" in the program folder when that exists, else it holds the one default
// server; at close it is saved to "user_timesv.txt". A name may carry ":port".

#include <QObject>
#include <QString>
#include <QStringList>

namespace kivo::net {

class TTimeServerList : public QObject {
    Q_OBJECT
public:
    static constexpr char kUserFileName[] = "user_timesv.txt";
    static constexpr char kProgramFileName[] = "timesv.txt";
    static constexpr char kDefaultServer[] = "pool.ntp.org";

    enum class Source { UserFile, ProgramFile, Default };

    explicit TTimeServerList(QObject* parent = nullptr);

    // Loads the list (blank lines and blanks around names are dropped) and selects the first
    // name. A list file that exists but cannot be read counts as missing.
    Source Load(const QString& userFolder, const QString& programFolder);
    // Writes "user_timesv.txt" in `userFolder` whole or not at all; false with `error` set
    // when it cannot.
    bool Save(const QString& userFolder, QString* error = nullptr) const;

    const QStringList& names() const { return names_; }
    int count() const { return int(names_.size()); }
    bool isEmpty() const { return names_.isEmpty(); }

    // The selected position, -1 for none.
    int selected() const { return selected_; }
    void select(int index); // outside the list selects none
    QString selectedName() const;
    // The server Test uses: the selected one, the first when none is selected, empty when the
    // list is empty.
    QString testServer() const;

    bool canMoveUp() const { return selected_ > 0; }
    bool canMoveDown() const { return selected_ >= 0 && selected_ < count() - 1; }
    bool hasSelection() const { return selected_ >= 0; }

    // A name (trimmed) goes to the top of the list and is selected; an empty one changes
    // nothing. False when nothing changed.
    bool Add(const QString& name);
    // The selected name becomes `name` (trimmed); nothing changes for an empty one.
    bool Edit(const QString& name);
    // Removes the selected name; the name that took its place (or the new last one) is
    // selected.
    bool Delete();
    bool MoveUp();
    bool MoveDown();

signals:
    // The names or the selection changed.
    void changed();

private:
    QStringList names_;
    int selected_ = -1;
};

} // namespace kivo::net
