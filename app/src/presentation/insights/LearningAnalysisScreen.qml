import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mingtu

// The learning analysis: the overview with the mastery rate, this week's counts, the spread over
// the six mastery levels, the weak characters with the way into review, and the suggestions.
MtPageBackground {
    id: root
    objectName: "learning-analysis-page"

    // The route's arguments.
    property var userId: 0

    readonly property alias controller: controller
    signal navigationRequested(string location)

    readonly property var insets: AppTheme.pagePadding(width, 24, 16)
    readonly property real contentWidth: Math.min(width - insets.left - insets.right, 760)

    LearningAnalysisController {
        id: controller
        userId: root.userId || 0
        scope: AppContext.scope
        onNavigationRequested: location => root.navigationRequested(location)
    }

    MtTitleBar {
        id: titleBar
        objectName: "analysis-title-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "学习分析"
        onBack: controller.leave()
    }

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "analysis-loading"
            anchors.centerIn: parent
            running: visible
            visible: controller.loading
            Accessible.name: "加载中"
        }

        Column {
            objectName: "analysis-error"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: !controller.loading && controller.error !== ""
            spacing: 16
            MtGlyph {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
                name: "cloud"
                filled: true
                color: AppTheme.palette.outline
                Accessible.ignored: true
            }
            MtText {
                objectName: "analysis-error-text"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: controller.error
                textStyle: AppTheme.text.bodyLarge
            }
            MtPrimaryButton {
                objectName: "analysis-retry"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 200
                label: "重试"
                glyph: "refresh"
                onClicked: controller.reload()
            }
        }

        Flickable {
            id: flick
            objectName: "analysis-scroll"
            visible: !controller.loading && controller.error === ""
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight + root.insets.top + root.insets.bottom
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Column {
                id: column
                x: (flick.width - width) / 2
                y: root.insets.top
                width: root.contentWidth
                spacing: 16

                AnalysisCard {
                    objectName: "analysis-overview"
                    width: parent.width
                    title: "学习概览"
                    glyph: "analytics"
                    accent: "#42A5F5"

                    Grid {
                        id: figures
                        width: parent.width
                        columns: 3
                        rowSpacing: 12
                        Repeater {
                            model: controller.overviewFigures
                            Column {
                                required property var modelData
                                objectName: "analysis-figure-" + modelData.key
                                width: figures.width / 3
                                spacing: 2
                                Accessible.role: Accessible.StaticText
                                Accessible.name: modelData.label + " " + modelData.value + modelData.unit
                                Row {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    Text {
                                        id: value
                                        objectName: "analysis-figure-" + modelData.key + "-value"
                                        text: modelData.value
                                        color: modelData.colour
                                        font.family: AppTheme.fontFamily
                                        font.pixelSize: 24
                                        font.weight: Font.Black
                                        Accessible.ignored: true
                                    }
                                    Text {
                                        visible: modelData.unit !== ""
                                        anchors.baseline: value.baseline
                                        leftPadding: 2
                                        text: modelData.unit
                                        color: modelData.colour
                                        font.family: AppTheme.fontFamily
                                        font.pixelSize: 13
                                        font.weight: Font.Bold
                                        Accessible.ignored: true
                                    }
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: modelData.label
                                    color: AppTheme.palette.secondaryText
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 13
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }

                    Column {
                        width: parent.width
                        spacing: 8
                        RowLayout {
                            width: parent.width
                            MtText {
                                Layout.fillWidth: true
                                text: "掌握率"
                                textStyle: AppTheme.text.titleMedium
                            }
                            Text {
                                objectName: "analysis-mastery-rate"
                                text: controller.masteryRateText
                                color: "#3F956C"
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 18
                                font.weight: Font.Black
                                Accessible.role: Accessible.StaticText
                                Accessible.name: "掌握率 " + text
                            }
                        }
                        Rectangle {
                            objectName: "analysis-mastery-bar"
                            width: parent.width
                            height: 12
                            radius: 6
                            color: AppTheme.palette.lightTrack
                            border.width: 1
                            border.color: AppTheme.palette.outline
                            Rectangle {
                                objectName: "analysis-mastery-fill"
                                width: parent.width * controller.masteryFill
                                height: parent.height
                                radius: 6
                                color: "#3F956C"
                            }
                        }
                    }
                }

                AnalysisCard {
                    objectName: "analysis-week"
                    visible: controller.weekBars.length > 0
                    width: parent.width
                    title: "本周学习趋势"
                    glyph: "trendingUp"
                    accent: "#F28C28"

                    Row {
                        objectName: "analysis-week-bars"
                        width: parent.width
                        Repeater {
                            model: controller.weekBars
                            // Aligned at the bottom: the label, the bar on it, the count on the bar.
                            Item {
                                required property var modelData
                                required property int index
                                objectName: "analysis-week-day-" + index
                                width: parent.width / Math.max(1, controller.weekBars.length)
                                height: 120 + count.implicitHeight + day.implicitHeight + 8
                                Accessible.role: Accessible.StaticText
                                Accessible.name: "星期" + modelData.label + " " + modelData.count + " 个字"
                                Text {
                                    id: day
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    anchors.bottom: parent.bottom
                                    text: modelData.label
                                    color: AppTheme.palette.ink
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 14
                                    Accessible.ignored: true
                                }
                                Rectangle {
                                    id: bar
                                    objectName: "analysis-week-bar-" + index
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    anchors.bottom: day.top
                                    anchors.bottomMargin: 4
                                    width: Math.min(28, parent.width - 10)
                                    height: modelData.height
                                    radius: Math.min(8, width / 2)
                                    color: "#F28C28"
                                }
                                Text {
                                    id: count
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    anchors.bottom: bar.top
                                    anchors.bottomMargin: 4
                                    text: modelData.count
                                    color: AppTheme.palette.secondaryText
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 12
                                    font.weight: Font.Bold
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }
                    MtText {
                        objectName: "analysis-week-total"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: controller.weekTotalLine
                        textStyle: AppTheme.text.bodyMedium
                    }
                }

                AnalysisCard {
                    objectName: "analysis-distribution"
                    width: parent.width
                    title: "掌握等级分布"
                    glyph: "pieChart"
                    accent: "#8E6BBF"

                    Repeater {
                        model: controller.distribution
                        RowLayout {
                            required property var modelData
                            objectName: "analysis-level-" + modelData.level
                            width: parent.width
                            spacing: 10
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.label + " " + modelData.text
                            Text {
                                Layout.preferredWidth: 44
                                text: modelData.label
                                color: AppTheme.palette.ink
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 14
                                Accessible.ignored: true
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: 10
                                radius: 5
                                color: AppTheme.palette.lightTrack
                                Rectangle {
                                    objectName: "analysis-level-" + modelData.level + "-fill"
                                    width: parent.width * modelData.ratio
                                    height: parent.height
                                    radius: 5
                                    color: modelData.colour
                                }
                            }
                            Text {
                                objectName: "analysis-level-" + modelData.level + "-text"
                                Layout.preferredWidth: 96
                                horizontalAlignment: Text.AlignRight
                                text: modelData.text
                                color: AppTheme.palette.secondaryText
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 13
                                elide: Text.ElideLeft
                                Accessible.ignored: true
                            }
                        }
                    }
                }

                AnalysisCard {
                    objectName: "analysis-weak"
                    visible: controller.weakChars.length > 0
                    width: parent.width
                    title: "薄弱字加强"
                    glyph: "warning"
                    accent: "#E4572E"
                    headerAction: MtTextButton {
                        objectName: "analysis-review-all"
                        text: "全部复习"
                        onClicked: controller.openReview()
                    }

                    ListView {
                        objectName: "analysis-weak-strip"
                        width: parent.width
                        height: 72
                        orientation: ListView.Horizontal
                        spacing: 10
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: controller.weakChars
                        delegate: MtDrawnButton {
                            id: weakTile
                            required property string modelData
                            required property int index
                            objectName: "analysis-weak-" + index
                            width: 68
                            height: 68
                            Accessible.name: modelData
                            onClicked: controller.openReview()
                            background: Rectangle {
                                radius: 20
                                color: weakTile.down ? "#FBD9D2" : "#FDEDEA"
                                border.width: weakTile.visualFocus ? 2 : 1
                                border.color: weakTile.visualFocus ? "#E4572E" : "#F6C9BF"
                            }
                            contentItem: Text {
                                text: weakTile.modelData
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                color: "#D64532"
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 32
                                font.weight: Font.Bold
                                Accessible.ignored: true
                            }
                        }
                    }
                }

                AnalysisCard {
                    objectName: "analysis-suggestions"
                    width: parent.width
                    title: "AI学习建议"
                    glyph: "lightbulb"
                    accent: "#F2A900"

                    Repeater {
                        model: controller.suggestions
                        RowLayout {
                            required property string modelData
                            required property int index
                            objectName: "analysis-suggestion-" + index
                            width: parent.width
                            spacing: 10
                            Rectangle {
                                Layout.alignment: Qt.AlignTop
                                implicitWidth: 26
                                implicitHeight: 26
                                radius: 13
                                color: "#F2A900"
                                Text {
                                    anchors.centerIn: parent
                                    text: index + 1
                                    color: "white"
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 13
                                    font.weight: Font.Black
                                    // Read before its suggestion, as the eye sees it.
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }
                            MtText {
                                objectName: "analysis-suggestion-" + index + "-text"
                                Layout.fillWidth: true
                                text: modelData
                                textStyle: AppTheme.text.bodyMedium
                            }
                        }
                    }
                }
            }
        }
    }
}
