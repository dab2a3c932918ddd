/*
 * Runs each import as a plan. The working table is created, the plan's copy writes rows straight
 * into it in one transaction, "UNIQUE" is renumbered when an order is given, the indices are
 * built, and the definition is made and written as the table takes the target's name. execute
 * turns a field list and a copy function into such a plan, handing the copy a TRowFields bound to
 * the shared result; run walks the steps in that order. Skipped and noted lines go through
 * NoteSkipped, which bounds how many are listed.
 */
#include "datawizard/imports/list_import_run.h"

#include "platform/kdb/kdb_error.h"
#include "platform/kdb/kdb_table.h"
#include "platform/rtl/kivo_exceptions.h"

#include <exception>

namespace kivo::dsi {

using database::TDBDefinition;

TListImportRun::TListImportRun(const TImportRequest& request, TImportProgress& progress, TImportResult& result)
    : request_(request), progress_(progress), result_(result)
{
}

TImportResult TListImportRun::fail(const QString& error)
{
    result_.completed = false;
    result_.error = error;
    return result_;
}

TImportResult TListImportRun::failed(const QString& error)
{
    // The working table is removed on the way out, so no rows remain; an exception with an empty
    // message still gives the caller a text to show.
    result_.rowsWritten = 0;
    return fail(error.isEmpty() ? QStringLiteral("The import failed.") : error);
}

TImportResult TListImportRun::cancelled()
{
    result_.completed = false;
    result_.cancelled = true;
    result_.rowsWritten = 0;
    return result_;
}

void TListImportRun::skip(const QString& reason)
{
    ++result_.rowsSkipped;
    NoteSkipped(result_, reason);
}

void TListImportRun::note(const QString& line)
{
    NoteSkipped(result_, line);
}

void TListImportRun::setModes(const QStringList& names, std::function<std::uint8_t(const QString&)> codeOf)
{
    modes_ = names;
    codeOf_ = std::move(codeOf);
}

TImportResult TListImportRun::run(const TImportPlan& plan)
{
    // The target is declared outside the try, so its destructor removes the working table on any
    // return or throw until finish has run.
    TImportTarget target(request_.targetPath);
    try {
        kdb::Table& table = target.create(plan.schema);
        table.startTransaction();
        // On a cancel the rows appended so far are rolled back before the cancelled result is
        // returned.
        if (!plan.copy(table)) {
            table.cancel();
            table.rollback();
            return cancelled();
        }
        table.commit();
        // Counts the rows the commit left in the table, not the rows the copy attempted.
        result_.rowsWritten = table.recordCount();

        // With an empty order the rows keep the numbers they were written with.
        if (!plan.order.isEmpty()) {
            progress_.line(QStringLiteral("Restructuring Database ... "));
            const TStepEnd renumbered = RenumberUnique(table, plan.order, progress_);
            if (renumbered.cancelled)
                return cancelled();
            // A renumbering error does not stop the run: it is shown on the memo and kept among
            // the result's notes.
            if (!renumbered.error.isEmpty()) {
                // The rows keep the numbers they were written with; the database is still usable.
                progress_.line(renumbered.error);
                note(QStringLiteral("The rows were not renumbered: %1").arg(renumbered.error));
            }
        }

        if (!plan.indices.isEmpty()) {
            progress_.line(QStringLiteral("Building Indices ... Last Step"));
            if (!BuildIndices(table, plan.indices, progress_))
                return cancelled();
        }

        // The definition is only made here, after the rows and indices are in; in execute this
        // step also notes the modes that do not fit.
        TDBDefinition definition = plan.definition();
        target.finish(definition);
        // finish compacts the definition in place, so the caller gets the form that was written.
        if (plan.written)
            *plan.written = definition;
    } catch (const kivo::Error& e) {
        return failed(e.message());
    } catch (const std::exception& e) {
        return failed(QString::fromUtf8(e.what()));
    }
    result_.completed = true;
    return result_;
}

TImportResult TListImportRun::execute(const QList<TImportField>& fields,
    const std::function<bool(kdb::Table& table, TRowFields& row)>& copy,
    const QStringList& order, const QStringList& indices,
    const std::function<void(TDBDefinition& definition)>& define,
    const QStringList& pickLists)
{
    TImportPlan plan;
    plan.schema = ImportSchema(fields);
    // The lambdas capture by reference `copy`, `fields`, `pickLists`, `define` and this; run calls
    // them before execute returns, so all of them are still alive.
    plan.copy = [&](kdb::Table& table) {
        TRowFields row(table, result_);
        return copy(table, row);
    };
    plan.order = order;
    plan.indices = indices;
    plan.definition = [&]() {
        TDBDefinition definition = DefinitionFromFields(fields, pickLists);
        if (define)
            define(definition);
        if (codeOf_) {
            const QStringList left = FillModeEntries(definition, modes_, codeOf_);
            if (!left.isEmpty())
                note(QStringLiteral("The mode table holds 20 names; these modes have no entry: %1")
                         .arg(left.join(QStringLiteral(", "))));
        }
        return definition;
    };
    return run(plan);
}

} // namespace kivo::dsi
