/*
 * Shows every board in the store in a one-row-per-board list and, for the selected board, the
 * folders above it and every stored attribute with its value as read-only text. The ProjectList
 * model reads the controller's own board list by reference, so loadProjects refills that list and
 * then resets the model, and showDetails rewrites the text on each selection change or reload.
 * parentPath and description are static, and the model also uses parentPath for each row's
 * accessible description.
 */
#include "Pelorins/sidebar/ProjectRecoveryViewController.h"

#include "Pelorins/sidebar/ProjectRecoveryCell.h"
#include "PelorinsKit/model/Folder.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/model/Root.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/widgets/CurrentItemKeeper.h"

#include <QAbstractListModel>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr QLatin1String kanbanEntityName("Kanban");

// The rows: one board each, which the row's cell shows.
class ProjectList : public QAbstractListModel
{
public:
    ProjectList(const QList<Kanban*>& projects, QObject* parent)
        : QAbstractListModel(parent)
        , m_projects(projects)
    {
    }

    void reload()
    {
        // Nothing happens between the two calls because the shared list has already changed by
        // then; the reset makes attached views drop their selection and re-read every row.
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat list: no row has children.
        return parent.isValid() ? 0 : int(m_projects.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_projects.size())
            return {};
        const Kanban* kanban = m_projects.at(index.row());
        // The cell delegate draws its row from the board pointer returned under this role.
        if (role == ProjectRecoveryCell::objectValueRole)
            return QVariant::fromValue(m_projects.at(index.row()));
        // Read by its title and where it lives, as the row and the details show them.
        if (role == Qt::AccessibleTextRole)
            return kanban->title().isEmpty() ? local(QStringLiteral("Board without a title")) : kanban->title();
        if (role == Qt::AccessibleDescriptionRole)
            return ProjectRecoveryViewController::parentPath(kanban);
        return {};
    }

private:
    // A reference, not a copy: the list must outlive the model, and changes to it reach the views
    // only through reload.
    const QList<Kanban*>& m_projects;
};

// Formats one attribute for the details text: a missing value reads "nil", binary data only its
// size (a 3-byte value gives "<3 bytes>"), dates in ISO 8601, a string list such as {"a","b"} as
// "(a, b)", and booleans as 1 or 0.
QString attributeValue(const AttributeDescription& attribute, const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("nil");
    switch (attribute.type) {
    case AttributeDescription::Type::Binary:
        return QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
    case AttributeDescription::Type::Date:
        return value.toDateTime().toString(Qt::ISODate);
    case AttributeDescription::Type::StringList:
        return QStringLiteral("(") + value.toStringList().join(QStringLiteral(", ")) + QStringLiteral(")");
    case AttributeDescription::Type::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

} // namespace

ProjectRecoveryViewController::ProjectRecoveryViewController(ManagedObjectContext* context, QWidget* parent)
    : QWidget(parent)
    , m_managedObjectContext(context)
    , m_tableView(new QTableView(this))
    , m_detailsTextView(new QPlainTextEdit(this))
    , m_model(new ProjectList(m_projects, this))
{
    setObjectName(QStringLiteral("ProjectRecoveryViewController"));
    setWindowTitle(tr("Project Recovery"));
    resize(720, 460);

    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setAccessibleName(local(QStringLiteral("Boards")));
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new ProjectRecoveryCell(m_tableView));
    CurrentItemKeeper::attach(m_tableView);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setShowGrid(false);
    m_tableView->horizontalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->hide();
    m_detailsTextView->setObjectName(QStringLiteral("detailsTextView"));
    m_detailsTextView->setAccessibleName(local(QStringLiteral("Details")));
    m_detailsTextView->setReadOnly(true);
    m_detailsTextView->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_tableView);
    split->addWidget(m_detailsTextView);
    // The details pane takes any width beyond the initial 240 and 480 pixels.
    split->setStretchFactor(1, 1);
    split->setSizes({240, 480});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(split);

    // Filled before the selection signal is connected; loadProjects sets the details itself, so
    // the first text does not wait for a selection change.
    loadProjects();
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &ProjectRecoveryViewController::showDetails);
}

ProjectRecoveryViewController::~ProjectRecoveryViewController() = default;

void ProjectRecoveryViewController::loadProjects()
{
    m_projects.clear();
    // Without a context the list stays empty and the window shows no boards.
    if (m_managedObjectContext) {
        QString error;
        m_projects = m_managedObjectContext->fetchAs<Kanban>(FetchRequest(kanbanEntityName), &error);
        // A failed fetch is only logged; whatever the fetch returned is still listed.
        if (!error.isEmpty())
            ConsoleLog::write(QStringLiteral("fetch error ") + error);
    }
    // m_model is always the ProjectList made in the constructor.
    static_cast<ProjectList*>(m_model)->reload();
    showDetails();
}

void ProjectRecoveryViewController::showDetails()
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    // -1 stands for no selection; the bound check also covers a selection left past the end of a
    // shorter list.
    const int row = rows.isEmpty() ? -1 : rows.first().row();
    if (row < 0 || row >= m_projects.size()) {
        m_detailsTextView->clear();
        return;
    }
    const Kanban* kanban = m_projects.at(row);
    // The path and the attribute lines are separated by a blank line.
    m_detailsTextView->setPlainText(parentPath(kanban) + QStringLiteral(" \n\n ") + description(*kanban));
}

QString ProjectRecoveryViewController::parentPath(const DisplayItem* item)
{
    // Walked upward; a tree edited into a loop stops where it comes round again.
    QString path;
    QList<const DisplayItem*> visited;
    for (const DisplayItem* parent = item ? item->parent() : nullptr; parent && !visited.contains(parent);
         parent = parent->parent()) {
        visited.append(parent);
        QString name;
        if (const auto* kanban = dynamic_cast<const Kanban*>(parent))
            name = kanban->title();
        else if (dynamic_cast<const Root*>(parent))
            name = QStringLiteral("Top Level");
        else if (const auto* folder = dynamic_cast<const Folder*>(parent))
            name = folder->title();
        // Each name, empty for an item of any other kind, is followed by " > ", innermost first: a
        // board in folder "Work" at the top level gives "Work > Top Level > ".
        path += name + QStringLiteral(" > ");
    }
    return path;
}

QString ProjectRecoveryViewController::description(const ManagedObject& object)
{
    // The first line names the entity and the object's ID URI in angle brackets; one "name =
    // value" line follows per attribute, in the entity's attribute order.
    QStringList lines {object.entity()->name() + QStringLiteral(" <")
        + object.objectIDURI().toString(QUrl::FullyEncoded) + QStringLiteral(">")};
    for (const AttributeDescription& attribute : object.entity()->attributes())
        lines.append(attribute.name + QStringLiteral(" = ") + attributeValue(attribute, object.value(attribute.name)));
    return lines.join(QLatin1Char('\n'));
}
