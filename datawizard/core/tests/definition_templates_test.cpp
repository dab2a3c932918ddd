// Definition templates: where they are kept, names that would lead out of that folder, a
// template saved from a created database and loaded again, the record at its offsets, and
// templates that are missing, short or damaged.

#include "datawizard/core/database_creation.h"
#include "datawizard/core/definition_editor.h"
#include "datawizard/core/definition_templates.h"
#include "platform/app/user_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace kivo::dsi;
using namespace kivo::database;

namespace {

// Raw bytes are written so that files too short or malformed to be templates can be planted. The
// ASSERT inside this void helper ends only the helper.
void writeTemplateFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An unreadable file gives an empty array, so size checks fail instead of reading past the data.
QByteArray templateFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A custom database made from the Standard definition with one extra field, as the wizard's
// creation leaves the working definition.
TDBDefinition createdCustom(const QString& tablePath)
{
    TDefinitionEditor editor;
    editor.startFromStandard();
    // Entry 17 (Extra2) is checked and renamed QSL, making 11 selected fields once DAYSOFWEEK is
    // dropped.
    editor.setFieldChecked(17, true);
    editor.setFieldName(17, "QSL");
    editor.setFieldChecked(9, false);  // DAYSOFWEEK
    TDBDefinition d = editor.definition();
    // The returned definition is the one passed through CreateDatabaseTable. As the tests below
    // show, it then has the 11 selected fields first, with QSL at entry 10.
    CreateDatabaseTable(d, tablePath);
    return d;
}

} // namespace

TEST(TemplateNames, PlainNamesOnly)
{
    struct Case {
        const char* name;
        bool accepted;
    };
    // Four names are accepted. The refused ones are empty, blank, contain a slash, a backslash, a
    // tab, a line break, or two dots, or are a single dot.
    const Case cases[] = {
        {"Broadcast", true},   {"My list 2", true},    {"A.B", true},         {"O'Brien \"x\"", true},
        {"", false},           {"   ", false},         {"a/b", false},        {"/etc/passwd", false},
        {"..\\up", false},     {"a\\b", false},        {"..", false},         {"../evil", false},
        {"a..b", false},       {"tab\there", false},   {"line\nbreak", false},
        {".", false},
    };
    QTemporaryDir dir;
    TDBDefinition d = StandardDefinition();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(TemplateNameProblem(name).isEmpty(), c.accepted);
        if (c.accepted) {
            // An accepted name is saved straight into the given folder as the name plus ".k01".
            EXPECT_EQ(SaveTemplate(d, name, dir.path()), dir.filePath(name + ".k01"));
        } else {
            // A refused name throws from both saving and path building, so no file can be made
            // from it.
            EXPECT_THROW(SaveTemplate(d, name, dir.path()), kivo::OperationError);
            EXPECT_THROW(TemplatePath(name, dir.path()), kivo::OperationError);
        }
    }
    // Only the accepted names were written, all in the folder itself.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
    // No folder is created either, for example from the name "a/b".
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
}

TEST(TemplateFolder, IsTheUserDataFolder)
{
    EXPECT_EQ(TemplateFolder(), kivo::userFolder());
    EXPECT_TRUE(TemplateFolder().endsWith('/'));
    // Only the folder and the last extension are removed, so "Broadcast.2024.db" gives
    // "Broadcast.2024".
    EXPECT_EQ(DefaultTemplateName("/data/Broadcast.2024.db"), "Broadcast.2024");
    // Saved without a folder: into the user folder, made when missing.
    const QString path = SaveTemplate(StandardDefinition(), "Mine");
    // Without a folder argument, the template goes into the user folder.
    EXPECT_EQ(path, kivo::userFolder() + "Mine.k01");
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(TemplatePath("Mine"), path);
}

TEST(Templates, RoundTripPutsTheFieldsFirstAndCustomBlanksAfter)
{
    QTemporaryDir dir;
    const TDBDefinition created = createdCustom(dir.filePath("Custom.db"));
    const QString path = SaveTemplate(created, DefaultTemplateName(dir.filePath("Custom.db")), dir.path());
    // DefaultTemplateName turns "Custom.db" into "Custom", so the template is Custom.k01 in the
    // same folder.
    EXPECT_EQ(path, dir.filePath("Custom.k01"));

    TDBDefinition loaded;
    ASSERT_TRUE(LoadTemplate(path, loaded));
    EXPECT_EQ(loaded.SelectedCount, 11);
    const QStringList expected{"FREQ", "MODE", "STATION", "COUNTRY", "LOCATION", "LAT", "LON", "START", "STOP",
                               "REMARKS", "QSL"};
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(loaded.Fields[i].sameValues(created.Fields[i]));
        EXPECT_EQ(loaded.Fields[i].Name, expected[i]);
    }
    // Entries after the 11 fields come back as blanks numbered from 1, so entry 11 is Custom1.
    for (int i = 11; i < kDefinitionFieldCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(loaded.Fields[i].sameValues(BlankEntry(QStringLiteral("Custom%1").arg(i - 10))));
    }
    EXPECT_EQ(loaded.RoleField, created.RoleField);
    EXPECT_EQ(loaded.RoleFormat, created.RoleFormat);
    EXPECT_EQ(loaded.KindFlag, 1);
    for (int m = 0; m < kDBModeCount; ++m) {
        EXPECT_EQ(loaded.Modes[m].Name, created.Modes[m].Name);
        EXPECT_EQ(loaded.Modes[m].ModeCode, created.Modes[m].ModeCode);
    }

    // A database made from the loaded template has the same table.
    TDBDefinition again = loaded;
    CreateDatabaseTable(again, dir.filePath("Again.db"));
    // Only the bytes before the role slots at offset 16472 are compared, and they must be
    // identical.
    EXPECT_EQ(EncodeDefinition(again).mid(0, 16472), EncodeDefinition(created).mid(0, 16472));
}

TEST(Templates, RecordAtItsOffsets)
{
    QTemporaryDir dir;
    TDBDefinition created = createdCustom(dir.filePath("Custom.db"));
    const QByteArray bytes = templateFileBytes(SaveTemplate(created, "Pinned", dir.path()));
    // The size is consistent with the offsets below: modes start at 16640 and 20 entries of 22
    // bytes end at 17080.
    ASSERT_EQ(bytes.size(), 17080);
    // Numbers in the record are little-endian 32-bit integers.
    auto i32At = [&](int offset) { return qFromLittleEndian<qint32>(bytes.constData() + offset); };
    EXPECT_EQ(bytes[0], 1);                          // KindFlag
    EXPECT_EQ(i32At(4), 11);                         // SelectedCount
    // Field entries follow an 8-byte header and take 336 bytes each, so entry 10 starts at 3368.
    const int qsl = 8 + 10 * 336;                    // entry 10
    // A name is stored as a length byte followed by its characters, in a 33-byte area; FixedName
    // follows at 33.
    EXPECT_EQ(bytes.mid(qsl, 4), QByteArray("\x03QSL"));
    EXPECT_EQ(bytes[qsl + 33], 0);                   // FixedName
    EXPECT_EQ(bytes.mid(qsl + 34, 7), QByteArray("\x06" "Extra2"));  // DisplayName, edited apart
    EXPECT_EQ(bytes[qsl + 67], 1);                   // FieldType text
    EXPECT_EQ(i32At(qsl + 68), 36);                  // Width
    EXPECT_EQ(bytes[qsl + 72], 0);                   // IndexFields empty
    EXPECT_EQ(bytes[qsl + 330], 1);                  // Selected
    EXPECT_EQ(i32At(qsl + 332), -1);                 // Role
    // RoleField holds 4 bytes per role from 16472. STOP now sits at entry 8 after creation
    // reordered the fields.
    EXPECT_EQ(i32At(16472 + 4 * frStop), 8);         // RoleField[Stop]
    EXPECT_EQ(i32At(16472 + 4 * frDaysOfWeek), -1);  // DAYSOFWEEK was dropped
    // RoleFormat starts 84 bytes after RoleField, at 16556.
    EXPECT_EQ(i32At(16556 + 4 * frLatitude), 0);     // RoleFormat[Latitude]
    // Mode entries are 22 bytes each from 16640, so entry 1 starts at 16662.
    EXPECT_EQ(bytes.mid(16640 + 1 * 22, 9), QByteArray("\x08" "AMS Sync"));
}

TEST(Templates, MissingShortAndDamagedFiles)
{
    QTemporaryDir dir;
    TDBDefinition d = StandardDefinition();
    // A missing file returns false, but the definition has already been reset to an empty one,
    // with no names, nothing selected and every role slot at -1.
    EXPECT_FALSE(LoadTemplate(dir.filePath("Nothing.k01"), d));
    EXPECT_EQ(d.SelectedCount, 0);
    for (const TDBFieldDef& e : d.Fields)
        EXPECT_TRUE(e.Name.isEmpty() && e.Selected == 0);
    for (int r = 0; r < kRoleSlots; ++r)
        EXPECT_EQ(d.RoleField[r], -1);

    // 17000 bytes is short of the 17080 a record needs, so loading throws.
    writeTemplateFile(dir.filePath("Short.k01"), QByteArray(17000, '\0'));
    EXPECT_THROW(LoadTemplate(dir.filePath("Short.k01"), d), kivo::InOutError);
    EXPECT_THROW(LoadTemplate(dir.path(), d), kivo::InOutError);  // a folder

    // A record whose role slots and names cannot be right is made harmless on loading.
    TDBDefinition bad = StandardDefinition();
    bad.RoleField[frFrequency] = 400;
    bad.RoleField[frMode] = 10;        // GROUP is not selected
    bad.Fields[0].Selected = 1;
    bad.Fields[1].Name = "FREQ";       // described twice
    const QString path = SaveTemplate(bad, "Bad", dir.path());
    ASSERT_TRUE(LoadTemplate(path, d));
    EXPECT_EQ(d.RoleField[frFrequency], -1);
    EXPECT_EQ(d.RoleField[frMode], -1);
    // The duplicate, and every unselected entry, become blanks numbered in entry order: entry 1
    // becomes Custom1 and entry 10 becomes Custom2.
    EXPECT_EQ(d.Fields[1].Name, "Custom1");   // the second FREQ became a blank
    EXPECT_EQ(d.Fields[10].Name, "Custom2");  // GROUP too, as every unselected entry
    // Entry 1 was selected before it became a blank, so 11 selected fields drop to 10.
    EXPECT_EQ(d.SelectedCount, 10);
}

TEST(Templates, EditorStartsFromATemplateOrKeepsItsDefinition)
{
    QTemporaryDir dir;
    const TDBDefinition created = createdCustom(dir.filePath("Custom.db"));
    const QString path = SaveTemplate(created, "Custom", dir.path());
    writeTemplateFile(dir.filePath("Short.k01"), "short");

    TDefinitionEditor editor;
    editor.startFromLog();
    QString error;
    // A missing file fails with an error text naming the file.
    EXPECT_FALSE(editor.startFromTemplate(dir.filePath("Missing.k01"), &error));
    EXPECT_TRUE(error.contains("Missing.k01"));
    // A five-byte file fails as damaged, and the log definition loaded before is kept.
    EXPECT_FALSE(editor.startFromTemplate(dir.filePath("Short.k01"), &error));
    EXPECT_TRUE(error.contains("damaged")) << error.toStdString();
    EXPECT_EQ(editor.definition().SelectedCount, 20);  // still the log
    EXPECT_EQ(TDefinitionEditor::failedToLoadTemplateMessage(), "Failed to Load Template");

    // A good template replaces the definition: QSL is at entry 10 and the first blank is at entry
    // 11.
    ASSERT_TRUE(editor.startFromTemplate(path));
    EXPECT_EQ(editor.definition().SelectedCount, 11);
    EXPECT_EQ(editor.fieldNames().value(10), "QSL");
    EXPECT_EQ(editor.fieldNames().value(11), "Custom1");
}
