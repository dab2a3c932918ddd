#pragma once

// What a database window does with a table of the older Paradox format: it offers to convert
// it (database/convert) and, when the listener agrees, converts it on a worker thread behind a
// progress dialog with Cancel, the window's open waiting meanwhile.

#include "database/convert/paradox_conversion.h"
#include "database/definition/db_definition.h"

#include <QString>

#include <functional>

class QWidget;

namespace kivo::database {

struct TParadoxOffer {
    // Asks the question; Yes gives true (a message box when not set).
    std::function<bool(const QString& question)> ask;
    // Shows why the table could not be converted (a message box when not set).
    std::function<void(const QString& text)> showError;
    // The conversion run on the worker thread (ConvertParadoxTable when not set).
    std::function<TParadoxConversionResult(const QString& tablePath, const TDBDefinition* definition,
                                           const TParadoxConversionProgress& progress)>
        convert;
};

// The question asked for the Paradox table at `tablePath`.
QString ParadoxConversionQuestion(const QString& tablePath);

// Offers to convert the Paradox table at `tablePath` and converts it; true when the path now
// holds a table of this program (false after No, a cancel, or a failure, which is shown).
bool OfferParadoxConversion(QWidget* parent, const QString& tablePath, const TDBDefinition& definition,
                            const TParadoxOffer& offer = {});

} // namespace kivo::database
