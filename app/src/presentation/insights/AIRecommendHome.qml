import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mingtu

// Today's recommendation under its top bar: why it was made and how sure the server is, the study
// plan, and strips of new, review and weak characters, books and games. Tiles only put up a notice.
MtPageBackground {
    id: root
    objectName: "ai-recommend-page"

    // The route's arguments.
    property var userId: 0
    property string title: "今日推荐"

    readonly property alias controller: controller
    signal navigationRequested(string location)

    readonly property var insets: AppTheme.pagePadding(width, 24, 16)
    readonly property real contentWidth: Math.min(width - insets.left - insets.right, 760)

    AIRecommendHomeController {
        id: controller
        userId: root.userId || 0
        scope: AppContext.scope
        onNotice: text => messageBar.show(text)
        onNavigationRequested: location => root.navigationRequested(location)
    }

    MtTitleBar {
        id: titleBar
        objectName: "ai-recommend-title-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: root.title
        onBack: root.navigationRequested("/")
    }

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom

        Column {
            objectName: "ai-recommend-loading"
            anchors.centerIn: parent
            visible: controller.loading
            spacing: 16
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: parent.visible
                Accessible.name: "加载中"
            }
            MtText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "AI正在为你定制学习计划..."
                textStyle: AppTheme.text.bodyLarge
            }
        }

        Column {
            objectName: "ai-recommend-error"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: !controller.loading && controller.error !== ""
            spacing: 16
            MtGlyph {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
                name: "alertCircle"
                filled: true
                color: AppTheme.palette.primary
                Accessible.role: Accessible.Graphic
                Accessible.name: "出错了"
            }
            MtText {
                objectName: "ai-recommend-error-text"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: controller.errorLine
                textStyle: AppTheme.text.bodyLarge
            }
            MtPrimaryButton {
                objectName: "ai-recommend-retry"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 200
                label: "重试"
                glyph: "refresh"
                onClicked: controller.reload()
            }
        }

        MtRefreshFlickable {
            id: flick
            objectName: "ai-recommend-scroll"
            visible: !controller.loading && controller.hasResult
            anchors.fill: parent
            contentHeight: column.implicitHeight + root.insets.top + root.insets.bottom
            onRefreshRequested: controller.reload()

            Column {
                id: column
                x: (flick.width - width) / 2
                y: root.insets.top
                width: root.contentWidth
                spacing: 16

                // Why, and how sure.
                MtPanel {
                    objectName: "ai-recommend-reason-card"
                    width: parent.width
                    padding: 18
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: "#FFF4E8" }
                        GradientStop { position: 1.0; color: "#FFE9F0" }
                    }

                    RowLayout {
                        width: parent.width
                        spacing: 14

                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            implicitWidth: 48
                            implicitHeight: 48
                            radius: 16
                            color: Qt.rgba(AppTheme.palette.primary.r, AppTheme.palette.primary.g, AppTheme.palette.primary.b, 0.14)
                            MtGlyph {
                                anchors.centerIn: parent
                                width: 28
                                height: 28
                                name: "sparkle"
                                filled: true
                                color: AppTheme.palette.primary
                                Accessible.ignored: true
                            }
                        }
                        Column {
                            Layout.fillWidth: true
                            spacing: 4
                            MtText {
                                text: "AI智能推荐"
                                textStyle: AppTheme.text.titleLarge
                                Accessible.role: Accessible.Heading
                            }
                            MtText {
                                objectName: "ai-recommend-reason"
                                width: parent.width
                                text: controller.reason
                                textStyle: AppTheme.text.bodyMedium
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                        }
                        Column {
                            objectName: "ai-recommend-confidence"
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 2
                            Accessible.role: Accessible.StaticText
                            Accessible.name: "置信度 " + controller.confidenceText
                            Text {
                                objectName: "ai-recommend-confidence-value"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: controller.confidenceText
                                color: AppTheme.palette.primary
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 28
                                font.weight: Font.Black
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "置信度"
                                color: AppTheme.palette.secondaryText
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 13
                            }
                        }
                    }
                }

                // The study plan.
                MtPanel {
                    objectName: "ai-recommend-plan-card"
                    width: parent.width
                    padding: 18

                    Column {
                        width: parent.width
                        spacing: 14

                        RowLayout {
                            width: parent.width
                            spacing: 8
                            MtGlyph {
                                implicitWidth: 24
                                implicitHeight: 24
                                name: "calendar"
                                filled: true
                                color: AppTheme.palette.secondary
                                Accessible.ignored: true
                            }
                            MtText {
                                Layout.fillWidth: true
                                text: "今日学习计划"
                                textStyle: AppTheme.text.titleLarge
                                Accessible.role: Accessible.Heading
                            }
                            MtPill {
                                objectName: "ai-recommend-level"
                                Layout.maximumWidth: 160
                                label: controller.currentLevel
                                glyph: "school"
                                background: Qt.rgba(AppTheme.palette.secondary.r, AppTheme.palette.secondary.g, AppTheme.palette.secondary.b, 0.12)
                                foreground: AppTheme.palette.secondary
                            }
                        }

                        Row {
                            width: parent.width
                            Repeater {
                                model: controller.planFigures
                                Column {
                                    required property var modelData
                                    objectName: "ai-recommend-plan-" + modelData.key
                                    width: parent.width / 4
                                    spacing: 4
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: modelData.label + " " + modelData.value
                                    Text {
                                        objectName: "ai-recommend-plan-" + modelData.key + "-value"
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        text: modelData.value
                                        color: AppTheme.palette.ink
                                        font.family: AppTheme.fontFamily
                                        font.pixelSize: 22
                                        font.weight: Font.Black
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        text: modelData.label
                                        color: AppTheme.palette.secondaryText
                                        font.family: AppTheme.fontFamily
                                        font.pixelSize: 13
                                    }
                                }
                            }
                        }
                    }
                }

                // The strips, each with its own accent.
                Repeater {
                    model: controller.sections
                    RecommendStrip {
                        required property var modelData
                        width: column.width
                        section: modelData
                        onTileClicked: index => controller.openTile(modelData.key, index)
                    }
                }
            }
        }
    }

    MtMessageBar {
        id: messageBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
