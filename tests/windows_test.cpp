// The utility windows' placement and frames, the hosts window with its table, drag rules and
// buttons, and the add/edit form with its proposals, enabling rules and Save paths.
#include "drawing/StatusColors.h"
#include "historyviews/DurationChart.h"
#include "hosticons/HostTrayIcon.h"
#include "hosticons/HostTrayIconFactory.h"
#include "monitoring/HostStore.h"
#include "monitoring/TRHostController.h"
#include "settings/Settings.h"
#include "support/FakeDelegate.h"
#include "support/HistoryTest.h"
#include "support/TestSupport.h"
#include "trayitem/StatusItem.h"
#include "windows/HostListModel.h"
#include "windows/HostNameProposals.h"
#include "windows/HostsTableView.h"
#include "windows/LMUtilityWindow.h"
#include "windows/TREditHostWindow.h"
#include "windows/TRHostsWindow.h"
#include "windows/TRHostsWindowController.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {
using P = HostNameProposals;

QStringList names(const char *spaced) {
    return QString::fromLatin1(spaced).split(u' ');
}

TEST(WindowFramesTest, EachWindowReadsDownFromAPlainTextTitle) {
    LMUtilityWindow utility(nullptr, QStringLiteral("<b>Title</b> & more"), QSizeF(150, 240));
    EXPECT_EQ(utility.size(), QSize(150, 240));
    EXPECT_EQ(utility.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(utility.titleLabel()->text(), QStringLiteral("<b>Title</b> & more"));
    EXPECT_TRUE(utility.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(utility.windowFlags() & Qt::FramelessWindowHint);

    // Frames are stated from the bottom up: on screen each part lies wholly below the one before
    // (the form's in its tab order), and the table's rows below the title strip.
    TRHostsWindow hosts(nullptr);
    TREditHostWindow form(nullptr);
    EXPECT_EQ(form.saveButton()->focusPolicy(), Qt::NoFocus);
    const auto labelled = [&](const char *text) -> const QWidget * {
        for (const QLabel *label : form.utilityView()->findChildren<QLabel *>())
            if (label->text() == QLatin1String(text))
                return label;
        return nullptr;
    };
    const std::vector<std::vector<const QWidget *>> columns = {
        {hosts.titleBarLine(), hosts.table()->viewport(), hosts.line(), hosts.addButton()},
        {form.titleLabel(), form.titleBarLine(), labelled("Address"), form.addressTextField(),
         form.addressHintLabel(), labelled("Name"), form.nameTextField(),
         form.menuBarItemCheckbox(), labelled("Short Name"), form.shortNameTextField(),
         form.saveButton()},
    };
    const auto onWindow = [](const QWidget *w) {
        return QRect(w->mapTo(w->window(), QPoint()), w->size());
    };
    for (const auto &column : columns)
        for (size_t i = 1; i < column.size(); ++i) {
            ASSERT_TRUE(column[i - 1] && column[i]) << i;
            EXPECT_LT(onWindow(column[i - 1]).bottom(), onWindow(column[i]).top()) << i;
        }
    EXPECT_LT(hosts.addButton()->x(), hosts.removeButton()->x());
    EXPECT_LT(hosts.removeButton()->x(), hosts.editButton()->x());
    // The buttons' images are redrawn to 16 x 16.
    const QIcon image = TRHostsWindow::buttonImage(QStringLiteral("LMAdd"));
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(image.availableSizes().value(0) / image.pixmap(16, 16).devicePixelRatio(),
              QSize(16, 16));
}

TEST(PlacementTest, KeepsTheAnchoredPlaceWhereItFitsAndGoesAboveABottomTray) {
    const QRect top(0, 24, 1280, 776);   // a panel 24 high at the top
    const QRect bottom(0, 0, 1280, 776); // the same panel at the bottom
    const QRect whole(0, 0, 1280, 800);  // a desktop that does not tell its panels
    const QRect low(1000, 778, 20, 22);  // an icon in the bottom panel
    const struct {
        std::optional<QRect> button;
        QSize size;
        QPoint mouse;
        QRect available, placed;
    } rows[] = {
        {QRect(1000, 0, 20, 22), {140, 160}, {}, top, {940, 32, 140, 160}},
        // Pulled back from the screen's edges.
        {QRect(1270, 0, 20, 22), {140, 160}, {}, top, {1140, 32, 140, 160}},
        {QRect(0, 0, 21, 22), {140, 160}, {}, top, {0, 32, 140, 160}},
        // A window wider than the screen is left where it is.
        {QRect(1000, 0, 20, 22), {2000, 160}, {}, top, {10, 32, 2000, 160}},
        // Without a button: centred on the pointer, its bottom edge at it.
        {std::nullopt, {140, 160}, {500, 500}, top, {430, 340, 140, 160}},
        {std::nullopt, {140, 160}, {500, 50}, top, {430, 24, 140, 160}},
        {low, {150, 260}, {1010, 789}, bottom, {935, 778 - 10 - 260, 150, 260}},
        {low, {150, 260}, {}, whole, {935, 778 - 10 - 260, 150, 260}},
        // The pointer near a bottom tray that tells nothing of its icons.
        {std::nullopt, {150, 260}, {1270, 790}, bottom, {1130, 516, 150, 260}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(LMUtilityWindow::placement(row.button, row.size, row.mouse, row.available),
                  row.placed)
            << row.placed.x();
}

TEST(PlacementTest, AWindowShownUnderABottomIconStaysOffItAndOnScreenEachTime) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    StatusItemButton button;
    const QRect icon(screen.right() - 100, screen.bottom() - 21, 22, 22);
    button.setWindowFrameSource([icon]() -> std::optional<QRect> { return icon; });
    LMUtilityWindow window(&button, QStringLiteral("x"), QSizeF(140, 160));
    window.makeKeyAndOrderFront();
    const QRect frame(window.pos(), window.size());
    EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_EQ(frame.bottom(), icon.top() - 11);
    window.close();
    window.makeKeyAndOrderFront();
    EXPECT_EQ(QRect(window.pos(), window.size()), frame) << "shown again, placed the same";
    window.close();
}

class HostsListTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        fill();
        engine.setMenuBarController(&menu);
    }

    void fill() {
        engine.setHosts({});
        for (const char *name : {"A", "B", "C", "D"})
            listHost(engine, makeHost(QString::fromLatin1(name)));
    }

    static QStringList namesOf(const HostList &hosts) {
        QStringList names;
        for (const auto &host : hosts)
            names << host->string();
        return names;
    }
    QStringList order() const { return namesOf(engine.hosts()); }

    std::unique_ptr<QMimeData> dragOf(int row) const {
        return std::unique_ptr<QMimeData>(model()->mimeData({model()->index(row, 0)}));
    }

    HostListModel *model() const { return controller.model(); }

    // Drags row `from` and drops it into the gap above row `gap`.
    bool drag(int from, int gap) { return model()->moveHost(dragOf(from).get(), gap); }

    void select(int row) {
        controller.hostsWindow()->table()->setCurrentIndex(model()->index(row, 0));
    }

    ManualClock clock;
    TRHostController engine{clock};
    RecordingMenuBar menu;
    TRHostsWindowController controller{nullptr, &engine};
    FakeDelegate delegate{&engine};
};

TEST_F(HostsListTest, ADragCarriesTheLowestSelectedHostAsJson) {
    std::unique_ptr<QMimeData> data(
        model()->mimeData({model()->index(2, 0), model()->index(1, 0)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList({QStringLiteral("public.trhostcontroller.host")}));
    const auto host = HostStore::decodeHost(
        QJsonDocument::fromJson(data->data(QStringLiteral("public.trhostcontroller.host")))
            .object());
    ASSERT_TRUE(host);
    EXPECT_EQ(host->string(), QStringLiteral("B"));
    EXPECT_FALSE(model()->mimeData({}));
    EXPECT_FALSE(model()->flags(model()->index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(HostsListTest, DropsFollowTheOrderRules) {
    const std::tuple<int, int, QStringList> moves[] = {
        {0, 2, names("B A C D")}, {3, 1, names("A D B C")}, {2, 4, names("A B D C")}};
    for (const auto &[from, gap, expected] : moves) {
        fill();
        EXPECT_TRUE(drag(from, gap));
        EXPECT_EQ(order(), expected) << from << " to " << gap;
        QStringList rows;
        for (int row = 0; row < model()->rowCount(); ++row)
            rows << model()->data(model()->index(row, 0), Qt::DisplayRole).toString();
        EXPECT_EQ(rows, expected) << "the table follows";
        EXPECT_EQ(namesOf(HostStore::readStoredHosts().value_or(HostList{})), expected)
            << "every move saves";
    }

    // Next to its own row, a drop changes nothing.
    fill();
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(drag(row, row) && drag(row, row + 1)) << row;
    EXPECT_EQ(order(), names("A B C D"));

    // Of two hosts with one name, the dragged one moves: the listed object, not a copy from the
    // drag, so an edit made while the drag is under way is not undone by the drop.
    auto twin = makeHost(QStringLiteral("A"));
    listHost(engine, twin);
    auto data = dragOf(4);
    twin->setAbbreviation(QStringLiteral("edited"));
    ASSERT_TRUE(model()->moveHost(data.get(), 0));
    EXPECT_EQ(engine.hosts()[0], twin);
    EXPECT_EQ(order(), names("A A B C D"));
    EXPECT_EQ(HostStore::readStoredHosts()->at(0)->abbreviation(),
              std::optional<QString>(QStringLiteral("edited")));
}

TEST_F(HostsListTest, DropsThatCannotBeCarriedOutAreRefused) {
    auto data = dragOf(1);
    EXPECT_FALSE(model()->canDropMimeData(data.get(), Qt::MoveAction, -1, 0, model()->index(2, 0)))
        << "onto a row";
    EXPECT_TRUE(model()->canDropMimeData(data.get(), Qt::MoveAction, 2, 0, QModelIndex()));
    EXPECT_FALSE(model()->dropMimeData(data.get(), Qt::MoveAction, -1, 0, model()->index(2, 0)));

    QMimeData otherType;
    otherType.setText(QStringLiteral("B"));
    EXPECT_FALSE(model()->canDropMimeData(&otherType, Qt::MoveAction, 0, 0, QModelIndex()));

    engine.hosts()[1]->setString(QStringLiteral("renamed meanwhile"));
    EXPECT_FALSE(model()->moveHost(data.get(), 0));
    EXPECT_FALSE(HostStore::readStoredHosts()) << "nothing was saved";

    // Nor does any drop but one between this table's rows.
    using P = HostsTableView::DropPosition;
    HostsTableView *table = controller.hostsWindow()->table();
    HostsTableView other;
    EXPECT_TRUE(HostsTableView::accepts(table, table, P::Between));
    EXPECT_FALSE(HostsTableView::accepts(table, table, P::OnRow));
    EXPECT_FALSE(HostsTableView::accepts(&other, table, P::Between));
    EXPECT_FALSE(HostsTableView::accepts(nullptr, table, P::Between));
}

TEST_F(HostsListTest, ButtonsActOnTheSelectedHost) {
    TRHostsWindow *window = controller.hostsWindow();
    window->editButton()->click(); // Remove without a selection: in the Delete key's test
    EXPECT_TRUE(delegate.formRequests.empty()) << "no selection, nothing to do";

    window->addButton()->click();
    ASSERT_EQ(delegate.formRequests.size(), 1u);
    EXPECT_EQ(delegate.formRequests[0], nullptr);

    select(2);
    window->editButton()->click();
    EXPECT_EQ(delegate.formRequests.back(), engine.hosts()[2]);

    auto twin = makeHost(QStringLiteral("B"));
    listHost(engine, twin);
    select(4);
    window->removeButton()->click();
    EXPECT_EQ(engine.hosts().size(), 4u);
    EXPECT_EQ(std::count(engine.hosts().begin(), engine.hosts().end(), twin), 0)
        << "the selected twin went, not the first host named B";
}

// Delete removes the selected host, Escape closes.
TEST_F(HostsListTest, TheSelectionFollowsItsHostThroughEachChangeOfTheList) {
    TRHostsWindow *window = controller.hostsWindow();
    HostsTableView *table = window->table();
    listHost(engine, makeHost(QStringLiteral("flip")));
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(engine.hosts().size(), 5u) << "nothing selected";
    select(4);
    ASSERT_TRUE(drag(4, 0));
    EXPECT_EQ(table->currentIndex().row(), 0);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(order(), names("A B C D")) << "Delete removes the host it shows";

    select(1);
    engine.removeHost(engine.hosts()[0]);
    EXPECT_EQ(model()->hostAt(table->currentIndex().row())->string(), QStringLiteral("B"))
        << "a host above it went";
    // A whole new list holding it: the selection stays on it.
    engine.setHosts(
        HostList{makeHost(QStringLiteral("new")), engine.hosts()[0], engine.hosts()[1]});
    EXPECT_EQ(model()->hostAt(table->currentIndex().row())->string(), QStringLiteral("B"));
    engine.removeHost(engine.hosts()[1]);
    EXPECT_EQ(table->currentIndex().row(), 1) << "its own host went: the row stays";
    EXPECT_TRUE(table->selectionModel()->hasSelection());
    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(engine.hosts().size(), 2u);
    EXPECT_EQ(model()->rowCount(), 2);
}

using HostsWindowHistoryTest = HistoryTest;

TEST_F(HostsWindowHistoryTest, RowsShowTheDotAndASparklineThatFollowEveryCheck) {
    addHost(QStringLiteral("up"), QStringLiteral("/ok"));
    addHost(QStringLiteral("down"), QStringLiteral("/status/500"));
    auto store = openStore();
    FakeDelegate delegate{&engine};
    delegate.store = store.get();
    TRHostsWindowController controller{nullptr, &engine};
    HostListModel *model = controller.model();
    HostsTableView *table = controller.hostsWindow()->table();
    controller.hostsWindow()->show();

    const auto dotColor = [&](int row) {
        const QIcon dot = model->data(model->index(row, 0), Qt::DecorationRole).value<QIcon>();
        return dot.pixmap(QSize(10, 10)).toImage().pixelColor(5, 5);
    };
    const auto rowHasDownTicks = [&](int row) {
        const QRect rect = table->visualRect(model->index(row, 0));
        const QImage image = table->viewport()->grab(rect).toImage();
        for (int x = image.width() / 2; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y) == DurationChart::downColor())
                    return true;
        return false;
    };
    EXPECT_EQ(dotColor(1), StatusColors::gray());
    EXPECT_FALSE(rowHasDownTicks(1));

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    checkAll();
    // Without a save in between, the rows were told.
    EXPECT_GE(changed.count(), 2);
    EXPECT_EQ(dotColor(0), StatusColors::green());
    EXPECT_EQ(dotColor(1), StatusColors::red());
    EXPECT_TRUE(rowHasDownTicks(1));
    EXPECT_FALSE(rowHasDownTicks(0));

    // A double-click on a row (as the view reports it) opens that host's details.
    Q_EMIT table->doubleClicked(model->index(1, 0));
    ASSERT_EQ(delegate.detailsRequests.size(), 1u);
    EXPECT_EQ(delegate.detailsRequests[0], engine.hosts()[1]);
}

TEST(HostNameProposalsTest, AddressesWithoutASchemeGetHttp) {
    for (const char *text : {"example.com", "localhost:8080", "example.com:8080",
                             "example.com:8080/status?x=1", "my-host.lan:1#top"})
        EXPECT_EQ(P::normalizedAddress(QString::fromLatin1(text)),
                  QStringLiteral("http://") + QString::fromLatin1(text));
    // Anything with a scheme, and a text that does not parse, is kept as typed.
    for (const char *text :
         {"https://example.com", "ftp://example.com", "mailto:someone@example.com", "exa mple.com",
          "localhost:", "localhost:80x", ":8080", "exa_mple:80", "host:80 x", "mailto:x",
          "urn:isbn:123"})
        EXPECT_EQ(P::normalizedAddress(QString::fromLatin1(text)), QString::fromLatin1(text))
            << text;
}

TEST(HostNameProposalsTest, AnAddressThatWillNeverBeCheckedSaysWhy) {
    const QString http = QStringLiteral("Tarvik checks http and https addresses only");
    const QString invalid = QStringLiteral("Not a valid address");
    EXPECT_EQ(P::addressProblem(QStringLiteral("ftp://example.com")), http);
    EXPECT_EQ(P::addressProblem(QStringLiteral("mailto:x@example.com")), http);
    EXPECT_EQ(P::addressProblem(QStringLiteral("http://[::1")), invalid);
    for (const char *fine : {"", "example.com", "HTTPS://example.com/", "localhost:8080"})
        EXPECT_EQ(P::addressProblem(QString::fromLatin1(fine)), QString()) << fine;
}

TEST(HostNameProposalsTest, TheProposedNameDropsSchemeSeparatorsOneWwwAndTheUserInfo) {
    const std::pair<const char *, const char *> rows[] = {
        {"https://www.example.com/status", "example.com/status"},
        {"http:///x", "x"},
        {"http:x", "x"},
        {"http://www.www.x", "www.x"},
        {"www.example.com", "www.example.com"}, // no scheme
        // Named as the address it becomes, not after its port.
        {"localhost:8080", "localhost:8080"},
        {"example.com:8080/status?x=1", "example.com:8080/status?x=1"},
        {"my-host.lan:1#top", "my-host.lan:1#top"},
        {"a b", "a b"},
        {"", ""},
        {"https://ops:s3cret@www.example.com/x", "example.com/x"},
        {"http://ops@example.com", "example.com"},
        {"ops:s3cret@example.com", "s3cret@example.com"}, // "ops" is a scheme: no authority
        {"mailto:me@example.com", "me@example.com"},
        {"http:me@example.com", "me@example.com"},
        {"http://example.com/a:b@c", "example.com/a:b@c"}, // an '@' past the host is the path's
    };
    for (const auto &[address, name] : rows)
        EXPECT_EQ(P::defaultName(QString::fromUtf8(address), nullptr, nullptr),
                  QString::fromUtf8(name))
            << address;
}

TEST(HostNameProposalsTest, CharactersAreWhatAPersonSeesAsOne) {
    EXPECT_EQ(P::firstCharacter(QStringLiteral("e\u0301cole")), QStringLiteral("e\u0301"));
    EXPECT_EQ(P::firstCharacter(QStringLiteral("\U0001F44D\U0001F3FDok")),
              QStringLiteral("\U0001F44D\U0001F3FD"));
    EXPECT_EQ(P::firstCharacter(QString()), QString());
    EXPECT_EQ(P::defaultShortName(QString(), QString(), nullptr, nullptr), QStringLiteral("#"));
    EXPECT_EQ(P::defaultShortName(QString(), QStringLiteral("Zeta"), nullptr, nullptr),
              QStringLiteral("Z"));
    EXPECT_EQ(P::defaultShortName(QStringLiteral("api"), QStringLiteral("Zeta"), nullptr, nullptr),
              QStringLiteral("a"));
}

// Names made unique through the form: ReturnSavesANewHost..., ANameStillBeingEditedIsSavedAsTyped.
TEST(HostNameProposalsTest, AHostKeepsItsOwnShortName) {
    ManualClock clock;
    TRHostController engine{clock};
    auto own = makeHost(QStringLiteral("example.com"));
    own->setAbbreviation(QStringLiteral("e"));
    listHost(engine, own);
    EXPECT_EQ(P::uniqueShortName(QStringLiteral("e"), own.get(), &engine), QStringLiteral("e"));
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        form.setHostController(&engine);
        engine.setMenuBarController(&menu);
        engine.setStatusItemFactory(&icons);
    }

    std::shared_ptr<Host> listed(const QString &name, const QString &address) {
        auto host = makeHost(name, address);
        listHost(engine, host);
        return host;
    }

    bool open(const std::shared_ptr<Host> &host = nullptr) {
        form.setHost(host);
        form.makeKeyAndOrderFront();
        return QTest::qWaitForWindowActive(&form);
    }

    // Types into a field as the user does, then leaves it.
    bool typeAndLeave(QLineEdit *field, const QString &text) {
        field->clear();
        QTest::keyClicks(field, text);
        if (text.isEmpty())
            Q_EMIT field->textEdited(QString());
        return form.textShouldEndEditing(field);
    }

    ManualClock clock;
    HostTrayIconFactory icons;
    TRHostController engine{clock};
    RecordingMenuBar menu;
    TREditHostWindow form{nullptr};
};

TEST_F(FormTest, ANewHostStartsEmptyAndTypingProposesAndLeavingTheAddressNormalisesIt) {
    form.setHost(nullptr);
    EXPECT_EQ(form.titleLabel()->text(), QStringLiteral("New Host"));
    EXPECT_TRUE(form.addressTextField()->text().isEmpty());
    EXPECT_TRUE(form.nameTextField()->text().isEmpty());
    EXPECT_FALSE(form.menuBarItemCheckbox()->isChecked());
    EXPECT_FALSE(form.shortNameTextField()->isEnabled());
    EXPECT_FALSE(form.saveButton()->isEnabled());

    QTest::keyClicks(form.addressTextField(), QStringLiteral("example.com"));
    EXPECT_EQ(form.nameTextField()->placeholderText(), QStringLiteral("example.com"));
    EXPECT_EQ(form.shortNameTextField()->placeholderText(), QStringLiteral("e"));
    EXPECT_FALSE(form.saveButton()->isEnabled());
    EXPECT_TRUE(form.textShouldEndEditing(form.addressTextField()));
    EXPECT_EQ(form.addressTextField()->text(), QStringLiteral("http://example.com"));
    EXPECT_TRUE(form.saveButton()->isEnabled());

    QTest::keyClicks(form.addressTextField(), QStringLiteral("/x"));
    EXPECT_FALSE(form.saveButton()->isEnabled()) << "any change to the address turns Save off";

    // An empty address cannot be left, not even a listed host's.
    form.setHost(listed(QStringLiteral("a"), QStringLiteral("http://a")));
    EXPECT_FALSE(typeAndLeave(form.addressTextField(), QString()));
    EXPECT_FALSE(form.saveButton()->isEnabled());
}

TEST_F(FormTest, TheFocusStaysInAnEmptyAddressFieldAndClickingTheBoxLeavesItBeingTyped) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(form.addressTextField()->hasFocus());
    form.nameTextField()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return form.addressTextField()->hasFocus(); }, 2000));

    QTest::keyClicks(form.addressTextField(), QStringLiteral("exa"));
    QCheckBox *box = form.menuBarItemCheckbox();
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    spin(50);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(form.addressTextField()->hasFocus());
    EXPECT_EQ(form.addressTextField()->text(), QStringLiteral("exa")) << "not normalised yet";
    EXPECT_EQ(form.nameTextField()->placeholderText(), QStringLiteral("exa"));
    form.close();
}

TEST_F(FormTest, AnAddressThatWillNeverBeCheckedIsShownAsSuchAndStillSaved) {
    form.setHost(nullptr);
    const QColor normal = form.addressTextField()->palette().color(QPalette::Text);
    // Which addresses and texts: HostNameProposalsTest.
    QTest::keyClicks(form.addressTextField(), QStringLiteral("http://exa mple.com"));
    EXPECT_EQ(form.addressHintLabel()->text(), QStringLiteral("Not a valid address"));
    EXPECT_NE(form.addressTextField()->palette().color(QPalette::Text), normal);
    form.textShouldEndEditing(form.addressTextField());
    form.save();
    ASSERT_EQ(engine.hosts().size(), 1u);
    EXPECT_EQ(engine.hosts()[0]->address(), QStringLiteral("http://exa mple.com"));

    form.setHost(nullptr);
    EXPECT_TRUE(form.addressHintLabel()->text().isEmpty());
    QTest::keyClicks(form.addressTextField(), QStringLiteral("example.com:8080"));
    EXPECT_TRUE(form.addressHintLabel()->text().isEmpty());
    EXPECT_EQ(form.addressTextField()->palette().color(QPalette::Text), normal);
}

TEST_F(FormTest, ReturnSavesANewHostOnceTheAddressIsDone) {
    listed(QStringLiteral("www.example.com"), QStringLiteral("http://x"))
        ->setAbbreviation(QStringLiteral("w"));
    listed(QStringLiteral("www.example.com 2"), QStringLiteral("http://y"));
    ASSERT_TRUE(open());
    QTest::keyClick(form.addressTextField(), Qt::Key_Return);
    EXPECT_EQ(engine.hosts().size(), 2u) << "no address yet";
    EXPECT_TRUE(form.isVisible());

    // The names proposed while typing are what is saved: leaving the field adds a scheme to the
    // address but does not rename the host after it.
    QTest::keyClicks(form.addressTextField(), QStringLiteral("www.example.com"));
    QTest::keyClick(form.addressTextField(), Qt::Key_Return);
    ASSERT_EQ(engine.hosts().size(), 3u);
    const auto added = engine.hosts()[2];
    EXPECT_EQ(added->address(), QStringLiteral("http://www.example.com"));
    EXPECT_EQ(added->string(), QStringLiteral("www.example.com 3"));
    EXPECT_EQ(added->abbreviation(), std::optional<QString>(QStringLiteral("w2")));
    EXPECT_FALSE(added->hasMenuBarItem());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.host(), nullptr);

    // From the name field, while the address is still being typed.
    ASSERT_TRUE(open());
    QTest::keyClicks(form.addressTextField(), QStringLiteral("example.org"));
    form.nameTextField()->setText(QStringLiteral("Mine"));
    Q_EMIT form.nameTextField()->returnPressed();
    ASSERT_EQ(engine.hosts().size(), 4u);
    EXPECT_EQ(engine.hosts()[3]->address(), QStringLiteral("http://example.org"));
    EXPECT_EQ(engine.hosts()[3]->string(), QStringLiteral("Mine"));
}

TEST_F(FormTest, TabFollowsTheFormFromTheTopAndReturnOnTheBoxSaves) {
    ASSERT_TRUE(open());
    QTest::keyClicks(form.addressTextField(), QStringLiteral("lh"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.nameTextField());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.menuBarItemCheckbox());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(form.menuBarItemCheckbox()->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.shortNameTextField());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("L"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), form.menuBarItemCheckbox());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(engine.hosts().size(), 1u) << "saved once";
    EXPECT_EQ(engine.hosts()[0]->address(), QStringLiteral("http://lh"));
    EXPECT_EQ(engine.hosts()[0]->abbreviation(), std::optional<QString>(QStringLiteral("L")));
    EXPECT_TRUE(engine.hosts()[0]->hasMenuBarItem());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(FormTest, ANameStillBeingEditedIsSavedAsTyped) {
    listed(QStringLiteral("taken"), QStringLiteral("http://t"));
    auto host = listed(QStringLiteral("mine"), QStringLiteral("http://m"));
    form.setHost(host);
    form.nameTextField()->setText(QStringLiteral("taken"));
    form.save();
    EXPECT_EQ(host->string(), QStringLiteral("taken"));

    form.setHost(host);
    typeAndLeave(form.nameTextField(), QStringLiteral("taken"));
    EXPECT_EQ(form.nameTextField()->text(), QStringLiteral("taken")) << "its own name stays";
    form.setHost(listed(QStringLiteral("third"), QStringLiteral("http://3")));
    typeAndLeave(form.nameTextField(), QStringLiteral("taken"));
    EXPECT_EQ(form.nameTextField()->text(), QStringLiteral("taken 2"));
}

TEST_F(FormTest, TheBoxSwitchesTheHostsTrayIconAndARenameKeepsTheSameIcon) {
    auto host = listed(QStringLiteral("api"), QStringLiteral("http://api"));
    form.setHost(host);
    form.menuBarItemCheckbox()->click();
    EXPECT_TRUE(form.shortNameTextField()->isEnabled());
    form.save();
    EXPECT_TRUE(host->hasMenuBarItem());
    const HostStatusItem *item = engine.statusItem(*host);
    ASSERT_TRUE(item);

    form.setHost(host);
    typeAndLeave(form.nameTextField(), QStringLiteral("new"));
    typeAndLeave(form.shortNameTextField(), QStringLiteral("N"));
    form.save();
    ASSERT_EQ(engine.statusItem(*host), item);
    const StatusItemButton *button =
        static_cast<const HostTrayIcon *>(item)->statusItem()->button();
    EXPECT_EQ(button->attributedTitle()->text, QStringLiteral("N"));
    EXPECT_TRUE(button->toolTip().startsWith(QStringLiteral("new\n")));

    form.setHost(host);
    EXPECT_TRUE(form.menuBarItemCheckbox()->isChecked());
    QTest::keyClicks(form.shortNameTextField(), QStringLiteral("X"));
    form.menuBarItemCheckbox()->click();
    EXPECT_FALSE(form.shortNameTextField()->isEnabled());
    form.save();
    EXPECT_FALSE(host->hasMenuBarItem());
    EXPECT_EQ(engine.statusItem(*host), nullptr);
    EXPECT_EQ(host->abbreviation(), std::optional<QString>(QStringLiteral("NX")));
}

TEST_F(FormTest, TheWindowIsTitledAsItsTitleStripSays) {
    ASSERT_TRUE(open());
    // What window lists show, and a name Qt would otherwise read as its "modified" mark.
    for (const char *name : {"api", "a[*]b", "[*][*]"}) {
        form.setHost(listed(QString::fromLatin1(name), QStringLiteral("http://a")));
        EXPECT_EQ(form.titleLabel()->text(), QString::fromLatin1(name));
        EXPECT_EQ(form.windowHandle()->title(), QString::fromLatin1(name));
    }
    form.setHost(nullptr);
    EXPECT_EQ(form.windowHandle()->title(), QStringLiteral("New Host"));
    form.close();
}

TEST_F(FormTest, ClosingOrEscapeChangesNothing) {
    auto host = listed(QStringLiteral("a"), QStringLiteral("http://a"));
    form.setHost(host);
    EXPECT_TRUE(form.saveButton()->isEnabled());
    typeAndLeave(form.nameTextField(), QStringLiteral("b"));
    form.close();
    EXPECT_EQ(host->string(), QStringLiteral("a"));

    ASSERT_TRUE(open(host));
    form.addressTextField()->selectAll();
    QTest::keyClicks(form.addressTextField(), QStringLiteral("http://b"));
    QTest::keyClick(form.addressTextField(), Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(host->address(), QStringLiteral("http://a"));
    EXPECT_FALSE(Settings::hostsData());
}

TEST_F(FormTest, SavingAHostRemovedMeanwhileKeepsWhatWasTyped) {
    auto host = listed(QStringLiteral("a"), QStringLiteral("http://a"));
    host->setHasMenuBarItem(true);
    engine.addStatusItems({host});
    form.setHost(host);
    engine.removeHost(host);
    typeAndLeave(form.nameTextField(), QStringLiteral("renamed"));
    form.save();
    ASSERT_EQ(engine.hosts().size(), 1u);
    EXPECT_EQ(engine.hosts()[0], host);
    EXPECT_TRUE(engine.statusItem(*host)) << "its tray icon comes back with it";
    EXPECT_EQ(HostStore::readStoredHosts()->at(0)->string(), QStringLiteral("renamed"));
}

} // namespace
