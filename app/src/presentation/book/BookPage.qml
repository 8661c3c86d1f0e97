import QtQuick
import QtQuick.Controls
import Mingtu

// The book page, the "绘本" tab: the shelf of graded picture books, locked until enough characters
// are learned, and the reader a book opens in (over the whole page, without the bottom bar).
MtPageBackground {
    id: root
    objectName: "book-page"

    // The route's argument.
    property var userId: 0

    readonly property alias controller: controller
    readonly property BookReaderController reader: controller.reader
    signal navigationRequested(string location)

    readonly property var insets: AppTheme.pagePadding(width, 24, 16)
    readonly property real contentWidth: Math.min(width - insets.left - insets.right, 760)

    BookShelfController {
        id: controller
        userId: root.userId || 0
        scope: AppContext.scope
        onMessage: text => messageBar.show(text)
    }

    Connections {
        target: controller.reader
        function onMessage(text) { messageBar.show(text) }
    }

    Item {
        id: shelf
        objectName: "book-shelf"
        anchors.fill: parent
        visible: !root.reader.open

        MtTitleBar {
            id: titleBar
            objectName: "book-title-bar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            title: "分级绘本馆"
            backVisible: false
        }

        Item {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: titleBar.bottom
            anchors.bottom: nav.top

            BusyIndicator {
                objectName: "book-shelf-loading"
                anchors.centerIn: parent
                visible: controller.loading
                running: visible
                Accessible.name: "加载中"
            }

            Column {
                objectName: "book-shelf-error"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 360)
                visible: !controller.loading && controller.error !== ""
                spacing: 14

                MtGlyph {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 48
                    height: 48
                    name: "storyBook"
                    color: AppTheme.palette.mutedText
                    Accessible.ignored: true
                }
                MtText {
                    objectName: "book-shelf-error-text"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: controller.error
                    textStyle: AppTheme.text.bodyLarge
                }
                MtOutlinedButton {
                    objectName: "book-shelf-retry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "重试"
                    glyph: "refresh"
                    onClicked: controller.reload()
                }
            }

            Flickable {
                id: flick
                objectName: "book-shelf-scroll"
                anchors.fill: parent
                visible: !controller.loading && controller.error === ""
                clip: true
                contentWidth: width
                contentHeight: grid.y + grid.height + root.insets.bottom
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                MtNoticeBand {
                    id: offlineNotice
                    objectName: "book-shelf-offline-notice"
                    x: grid.x
                    y: root.insets.top
                    width: grid.width
                    visible: controller.offline
                    text: controller.offlineNotice
                }
                Grid {
                    id: grid
                    objectName: "book-shelf-grid"
                    x: (flick.width - width) / 2
                    y: root.insets.top + (offlineNotice.visible ? offlineNotice.height + 12 : 0)
                    width: root.contentWidth
                    columns: 2
                    rowSpacing: 18
                    columnSpacing: 16
                    readonly property real cardWidth: (width - columnSpacing) / 2

                    Repeater {
                        model: controller.books
                        BookCard {
                            required property var modelData
                            width: grid.cardWidth
                            book: modelData
                            opening: controller.openingBookId === modelData.id
                            onClicked: controller.openBook(modelData.id)
                        }
                    }
                }
            }
        }

        AppBottomNav {
            id: nav
            objectName: "book-nav"
            currentIndex: 2
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            onNavigationRequested: (location) => root.navigationRequested(location)
        }
    }

    Loader {
        id: readerView
        objectName: "book-reader-loader"
        anchors.fill: parent
        active: root.reader.open
        sourceComponent: BookReader {
            reader: root.reader
        }
    }

    MtMessageBar {
        id: messageBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        bottomMargin: 96
    }
}
