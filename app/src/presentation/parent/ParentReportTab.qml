import QtQuick
import QtQuick.Controls
import Mingtu

// "学习报告": the six summary cards, the week's bar chart, the weakest characters with the way
// to review and the practice sheet to print; a spinner while the figures load, the reason and a retry button when they failed.
// Wide windows put the chart and the weak characters beside the summary cards.
Item {
    id: root

    property ParentReportController controller
    property PracticeSheetController practiceSheet
    property bool wide: false
    readonly property var accents: [AppTheme.palette.primary, AppTheme.theme.colorScheme.tertiary,
                                    AppTheme.palette.secondary, AppTheme.theme.colorScheme.onTertiaryContainer,
                                    AppTheme.theme.colorScheme.onSecondaryContainer, AppTheme.palette.deepAccent]

    BusyIndicator {
        objectName: "parent-report-loading"
        anchors.centerIn: parent
        visible: root.controller.statsLoading
        running: visible
        Accessible.name: "加载中"
    }

    Column {
        objectName: "parent-report-error"
        visible: !root.controller.statsLoading && root.controller.statsError !== ""
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 14

        MtText {
            objectName: "parent-report-error-text"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.controller.statsError
            color: AppTheme.palette.secondaryText
        }
        MtOutlinedButton {
            objectName: "parent-report-retry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "重试"
            onClicked: root.controller.reload()
        }
    }

    Flickable {
        id: scroller
        objectName: "parent-report-scroller"
        visible: !root.controller.statsLoading && root.controller.statsError === ""
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.y + content.height + 20
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        MtNoticeBand {
            id: keptNotice
            objectName: "parent-report-kept-notice"
            x: content.x
            y: 20
            width: content.width
            visible: root.controller.statsKept
            text: root.controller.keptNotice
        }

        Item {
            id: content
            readonly property real gap: 20
            width: Math.min(scroller.width - 2 * AppTheme.pagePadding(scroller.width).left, root.wide ? 1040 : 640)
            height: root.wide ? Math.max(overviewColumn.height, sideColumn.height) : overviewColumn.height + gap + sideColumn.height
            x: (scroller.width - width) / 2
            y: 20 + (keptNotice.visible ? keptNotice.height + 14 : 0)

            Column {
                id: overviewColumn
                width: root.wide ? (content.width - content.gap) / 2 : content.width
                spacing: 14

                ParentSectionHeading { text: "本周概览" }

                Grid {
                    id: cards
                    objectName: "parent-overview-cards"
                    width: parent.width
                    columns: 2
                    spacing: 12

                    Repeater {
                        model: root.controller.summaryCards
                        delegate: ParentOverviewCard {
                            required property int index
                            required property var modelData
                            objectName: "parent-card-" + modelData.key
                            width: (cards.width - cards.spacing) / 2
                            title: modelData.title
                            value: modelData.value
                            unit: modelData.unit
                            glyph: modelData.glyph
                            accent: root.accents[index % root.accents.length]
                        }
                    }
                }

            }

            Column {
                id: sideColumn
                x: root.wide ? overviewColumn.width + content.gap : 0
                y: root.wide ? 0 : overviewColumn.height + content.gap
                width: root.wide ? (content.width - content.gap) / 2 : content.width
                spacing: 14

                ParentSectionHeading { text: "每日学习" }

                MtPanel {
                    width: parent.width
                    implicitHeight: chart.implicitHeight + topPadding + bottomPadding
                    padding: 18
                    radius: 20

                    ParentBarChart {
                        id: chart
                        width: parent.width
                        height: implicitHeight
                        bars: root.controller.dailyStats
                    }
                }

                ParentSectionHeading { text: "薄弱字分析" }

                MtPanel {
                    objectName: "parent-weak-card"
                    width: parent.width
                    implicitHeight: weakList.implicitHeight + topPadding + bottomPadding
                    padding: 16
                    radius: 20

                    Column {
                        id: weakList
                        width: parent.width
                        spacing: 10

                        MtText {
                            objectName: "parent-weak-empty"
                            visible: root.controller.weakChars.length === 0
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: "暂无薄弱字，继续保持"
                            textStyle: AppTheme.text.bodyMedium
                        }

                        Repeater {
                            model: root.controller.weakChars
                            delegate: Item {
                                id: weakRow
                                required property int index
                                required property var modelData
                                objectName: "parent-weak-" + index
                                width: weakList.width
                                height: 56
                                Accessible.role: Accessible.ListItem
                                Accessible.name: modelData.char + "，" + modelData.line

                                Rectangle {
                                    id: badge
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 44
                                    height: 44
                                    radius: 22
                                    color: AppTheme.palette.softPeach
                                    Text {
                                        anchors.centerIn: parent
                                        text: weakRow.modelData.char
                                        color: AppTheme.palette.deepAccent
                                        font.family: AppTheme.fontFamily
                                        font.pixelSize: 22
                                        font.weight: Font.Bold
                                    }
                                    Accessible.ignored: true
                                }
                                Column {
                                    anchors.left: badge.right
                                    anchors.leftMargin: 12
                                    anchors.right: practice.left
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    MtText {
                                        objectName: weakRow.objectName + "-char"
                                        text: weakRow.modelData.char
                                        textStyle: AppTheme.text.titleMedium
                                    }
                                    MtText {
                                        objectName: weakRow.objectName + "-line"
                                        width: parent.width
                                        text: weakRow.modelData.line
                                        textStyle: AppTheme.text.bodyMedium
                                    }
                                }
                                MtTextButton {
                                    id: practice
                                    objectName: weakRow.objectName + "-practice"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "专项练习"
                                    Accessible.name: "专项练习 " + weakRow.modelData.char
                                    onClicked: root.controller.openReview()
                                }
                            }
                        }
                    }
                }

                ParentPracticeSheetCard {
                    width: parent.width
                    sheet: root.practiceSheet
                }
            }
        }
    }
}
