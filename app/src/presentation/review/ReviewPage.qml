import QtQuick
import QtQuick.Controls
import Mingtu

// The review page: today's characters still to review, and the way into the review session.
MtPageBackground {
    id: root
    objectName: "review-page"

    // The route's arguments.
    property var userId: 0

    readonly property alias controller: controller
    signal navigationRequested(string location)

    readonly property var insets: AppTheme.pagePadding(width, 24, 8)

    ReviewController {
        id: controller
        userId: root.userId || 0
        scope: AppContext.scope
        onNavigationRequested: location => root.navigationRequested(location)
    }

    MtTitleBar {
        id: titleBar
        objectName: "review-title-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "复习"
        backVisible: false
    }

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: nav.top

        BusyIndicator {
            objectName: "review-loading"
            anchors.centerIn: parent
            running: visible
            visible: controller.loading
            Accessible.name: "加载中"
        }

        MtOutlinedButton {
            objectName: "review-retry"
            anchors.centerIn: parent
            visible: !controller.loading && controller.failed
            text: "加载失败，点击重试"
            glyph: "refresh"
            onClicked: controller.reload()
        }

        MtRefreshFlickable {
            id: flick
            objectName: "review-scroll"
            visible: !controller.loading && !controller.failed
            anchors.fill: parent
            contentHeight: content.height + root.insets.top + root.insets.bottom
            onRefreshRequested: controller.reload()

            MtCenteredContent {
                id: content
                x: root.insets.left
                y: root.insets.top
                width: flick.width - root.insets.left - root.insets.right
                height: panel.implicitHeight

                MtPanel {
                    id: panel
                    width: parent.width
                    padding: 24

                    Column {
                        width: parent.width
                        spacing: 14

                        MtNoticeBand {
                            objectName: "review-offline-notice"
                            width: parent.width
                            visible: controller.offline
                            text: controller.offlineNotice
                        }
                        MtGlyph {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 40
                            height: 40
                            name: "repeat"
                            color: AppTheme.palette.primary
                            Accessible.ignored: true
                        }
                        MtText {
                            objectName: "review-heading"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: "今日复习"
                            textStyle: AppTheme.text.headlineLarge
                            Accessible.role: Accessible.Heading
                        }
                        MtText {
                            objectName: "review-count"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: controller.countLine
                            textStyle: AppTheme.text.bodyMedium
                        }
                        Flow {
                            id: chips
                            objectName: "review-chips"
                            // Centred rows: the flow is as wide as the chips that fit in a row.
                            readonly property real chipWidth: 112
                            readonly property int perRow: Math.max(1, Math.floor((parent.width + spacing) / (chipWidth + spacing)))
                            readonly property int rowCount: Math.min(perRow, controller.characters.length)
                            width: rowCount * chipWidth + Math.max(0, rowCount - 1) * spacing
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 12

                            Repeater {
                                model: controller.characters
                                Rectangle {
                                    required property var modelData
                                    objectName: "review-chip-" + modelData.id
                                    width: chips.chipWidth
                                    height: 56
                                    radius: 16
                                    color: AppTheme.palette.softPeach
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: modelData.char + " " + modelData.pinyin

                                    Row {
                                        anchors.centerIn: parent
                                        spacing: 8
                                        MtText {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: modelData.char
                                            font.pixelSize: 30
                                            font.weight: Font.Bold
                                            Accessible.ignored: true
                                        }
                                        MtText {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: modelData.pinyin
                                            textStyle: AppTheme.text.titleMedium
                                            Accessible.ignored: true
                                        }
                                    }
                                }
                            }
                        }
                        MtPrimaryButton {
                            objectName: "review-start"
                            width: parent.width
                            label: controller.startLabel
                            glyph: controller.startEnabled ? "play" : "check"
                            enabled: controller.startEnabled
                            onClicked: controller.startReview()
                        }
                    }
                }
            }
        }
    }

    AppBottomNav {
        id: nav
        objectName: "review-nav"
        currentIndex: 1
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        onNavigationRequested: (location) => root.navigationRequested(location)
    }
}
