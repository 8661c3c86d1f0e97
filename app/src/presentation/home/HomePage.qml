import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mingtu

// The home page: the greeting with today's task, today's lesson and its one main action, the
// progress toward the 1500 characters, the four steps of a day and six activities.
MtPageBackground {
    id: root
    objectName: "home-page"

    // The route's arguments.
    property var userId: 0
    property var childId: undefined

    readonly property alias controller: controller
    signal navigationRequested(string location)

    readonly property var insets: AppTheme.pagePadding(width, 24, 16)
    readonly property real contentWidth: Math.min(width - insets.left - insets.right, 760)
    readonly property bool compact: controller.compactForWidth(contentWidth)

    layers: [
        Image {
            objectName: "home-backdrop"
            anchors.fill: parent
            source: controller.backdropUrl
            fillMode: Image.PreserveAspectCrop
            opacity: 0.26
            asynchronous: true
            visible: status === Image.Ready
            Accessible.ignored: true
        }
    ]

    HomeController {
        id: controller
        userId: root.userId || 0
        childId: root.childId === undefined ? null : root.childId
        scope: AppContext.scope
        onNavigationRequested: location => root.navigationRequested(location)
    }

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: nav.top

        BusyIndicator {
            objectName: "home-loading"
            anchors.centerIn: parent
            running: visible
            visible: controller.loading
            Accessible.name: "加载中"
        }

        MtOutlinedButton {
            objectName: "home-error"
            anchors.centerIn: parent
            visible: !controller.loading && controller.error !== ""
            text: controller.error
            glyph: "refresh"
            onClicked: controller.reload()
        }

        MtRefreshFlickable {
            id: flick
            objectName: "home-scroll"
            visible: !controller.loading && controller.error === ""
            anchors.fill: parent
            contentHeight: column.implicitHeight + root.insets.top + root.insets.bottom
            onRefreshRequested: controller.reload()

            Column {
                id: column
                x: (flick.width - width) / 2
                y: root.insets.top
                width: root.contentWidth
                spacing: 16

                MtNoticeBand {
                    objectName: "home-offline-notice"
                    width: parent.width
                    visible: controller.offline
                    text: controller.offlineNotice
                }

                // Header: the tag, the title, today's task and the streak.
                GridLayout {
                    objectName: "home-header"
                    width: parent.width
                    columns: root.compact ? 1 : 2
                    columnSpacing: 12
                    rowSpacing: 10

                    Column {
                        Layout.fillWidth: true
                        spacing: 6
                        MtPill {
                            label: "豆豆识字世界"
                            glyph: "sparkle"
                        }
                        MtText {
                            objectName: "home-title"
                            width: parent.width
                            text: "今天先完成一节小课"
                            textStyle: AppTheme.text.displayMedium
                            Accessible.role: Accessible.Heading
                        }
                        MtText {
                            objectName: "home-header-line"
                            width: parent.width
                            text: controller.headerLine
                            textStyle: AppTheme.text.bodyMedium
                        }
                    }
                    MtPill {
                        objectName: "home-streak"
                        Layout.alignment: root.compact ? Qt.AlignLeft : (Qt.AlignRight | Qt.AlignTop)
                        label: controller.studyStreak + " 天"
                        glyph: "flame"
                        background: "#FFE9D6"
                        foreground: "#E4572E"
                    }
                }

                HomeHeroPanel {
                    width: parent.width
                    controller: controller
                    compact: root.compact
                }

                HomeProgressCard {
                    width: parent.width
                    controller: controller
                    compact: root.compact
                }

                // The four steps of a day.
                MtPanel {
                    objectName: "home-journey"
                    width: parent.width
                    padding: 18
                    Column {
                        width: parent.width
                        spacing: 10
                        MtText {
                            text: "今天这样学"
                            textStyle: AppTheme.text.titleLarge
                            Accessible.role: Accessible.Heading
                        }
                        MtText {
                            width: parent.width
                            text: "按顺序完成四步，今天的任务就闭环了。"
                            textStyle: AppTheme.text.bodyMedium
                        }
                        Repeater {
                            model: controller.journeyRows
                            // A row ticks only what was done today.
                            Row {
                                required property var modelData
                                required property int index
                                objectName: "home-journey-step-" + index
                                readonly property bool done: modelData.done === true
                                width: parent.width
                                spacing: 10
                                Accessible.role: Accessible.StaticText
                                Accessible.name: modelData.title + (done ? "，今天已完成" : "，今天还没完成")
                                Item {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 24
                                    height: 24
                                    MtGlyph {
                                        objectName: "home-journey-tick"
                                        visible: parent.parent.done
                                        anchors.fill: parent
                                        name: "checkCircle"
                                        filled: true
                                        color: AppTheme.palette.secondary
                                        Accessible.ignored: true
                                    }
                                    Rectangle {
                                        visible: !parent.parent.done
                                        anchors.fill: parent
                                        anchors.margins: 2
                                        radius: width / 2
                                        color: "transparent"
                                        border.width: 2
                                        border.color: AppTheme.palette.mutedText
                                    }
                                }
                                Column {
                                    width: parent.width - 34
                                    MtText {
                                        text: modelData.title
                                        textStyle: AppTheme.text.titleMedium
                                    }
                                    MtText {
                                        width: parent.width
                                        text: modelData.line
                                        textStyle: AppTheme.text.bodyMedium
                                    }
                                }
                            }
                        }
                    }
                }

                // More to do once the main task is done.
                Column {
                    objectName: "home-functions"
                    width: parent.width
                    spacing: 8
                    MtText {
                        text: "练习与探索"
                        textStyle: AppTheme.text.titleLarge
                        Accessible.role: Accessible.Heading
                    }
                    MtText {
                        width: parent.width
                        text: "主任务做完后，再从这里挑一个继续玩。"
                        textStyle: AppTheme.text.bodyMedium
                    }
                    Grid {
                        id: grid
                        readonly property int cells: controller.gridColumnsForWidth(width)
                        readonly property real rowHeight: controller.gridRowHeightForWidth(width)
                        width: parent.width
                        columns: cells
                        spacing: 12
                        Repeater {
                            model: controller.activities
                            HomeFunctionCard {
                                required property var modelData
                                width: (grid.width - (grid.cells - 1) * grid.spacing) / grid.cells
                                height: grid.rowHeight
                                entry: modelData
                                onClicked: controller.open(modelData.route)
                            }
                        }
                    }
                }
            }
        }
    }

    AppBottomNav {
        id: nav
        objectName: "home-nav"
        currentIndex: 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        onNavigationRequested: (location) => root.navigationRequested(location)
    }
}
