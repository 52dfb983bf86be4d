// The side-panel rail at the right edge of the central area and its seven
// frameless page windows, opened one at a time beside the rail. Pages are
// found through their id in the table of pages; a page's content is built
// the first time the page is shown (or asked for). GUI thread.
#pragma once

#include <QHash>
#include <QList>
#include <QRect>
#include <QWidget>
#include <functional>

class QDialog;
class QVBoxLayout;
class TabButton;

namespace PanelPageId {
enum Id : int {
    Device = 0,
    Stimulus,
    Display,
    Markers,
    Measure,
    Calibrate,
    Files,
};
} // namespace PanelPageId

class SidePanel : public QWidget {
    Q_OBJECT

public:
    struct Page {
        int id;
        TabButton *button;
        QDialog *window;      // made when first asked for
        QVBoxLayout *content; // null until the page's window is filled
    };

    // Makes a page's content in the host it is given (the page's scrolled
    // area), so that the content is made with its final parent and styled once.
    using PageBuilder = std::function<QWidget *(QWidget *host)>;
    // The global rectangles of the read-out panels now shown, which a page
    // opened over the main window keeps clear of.
    using ReadoutAreas = std::function<QList<QRect>()>;

    explicit SidePanel(QWidget *parent = nullptr);

    // The widget a page's content is built in (its scrolled area), so that
    // the content is made with its final parent and styled once.
    QWidget *pageHost(int id);
    // The page's content goes into its scrolled area.
    void setPageContent(int id, QWidget *content);
    // The page's content is made by the builder when the page is first shown
    // or buildPageContent is called, not before: a page not yet opened costs
    // the start-up nothing.
    void setPageBuilder(int id, PageBuilder builder);
    // Builds the page's content now unless it is built already.
    void buildPageContent(int id);
    // Opens the page (closing any other), or closes it when it is open.
    void showPanelPage(int id);
    // Opens the page unless it is open already.
    void openPanel(int id);
    void setReadoutAreas(ReadoutAreas areas);
    // The rail's left edge lines up with the window's minimise button, and
    // the rail is never narrower than its longest button text needs.
    void fitRailWidth(int windowWidth, int minimiseX);
    // The width the rail's buttons need for their texts, margins included.
    int railContentWidth() const;

    // The pages in the order of the table of pages, each with its window
    // (made here where it was not yet).
    const QList<Page> &pages() const;
    const Page *page(int id) const;

protected:
    // A rail button is highlighted exactly while its page is shown, however
    // the page was closed.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addPage(int id, const QString &title);
    void makeWindow(Page &p) const;
    // The page's entry; its window is made first when `withWindow`.
    Page *entry(int id, bool withWindow) const;
    // The layout of the page's scrolled area; the window's title bar, area
    // and frame are made on the first call.
    QVBoxLayout *pageLayout(int id);
    void orderRail();
    // Puts an open page where it belongs to the main window as it is now.
    void placePage(const Page &p);
    // The main window moved or was resized: the open page goes with it.
    void followWindow(QEvent *event);

    // Mutable: a page's window is made when it is first asked for.
    mutable QList<Page> m_pages;
    // Builders of the pages whose content is not built yet.
    QHash<int, PageBuilder> m_builders;
    ReadoutAreas m_readoutAreas;
    // The window whose moves the open page follows.
    QWidget *m_followed = nullptr;
};
