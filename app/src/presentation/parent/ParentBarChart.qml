import QtQuick
import Mingtu

// The week's bars: one column per day, spread evenly and standing on a common baseline, the
// count above a bar whose height is count ÷ scale of the full height, growing to its height in
// half a second; today's bar in the primary colour. Each day's label sits below the baseline.
Item {
    id: chart
    objectName: "parent-chart"

    // Objects with "label", "count", "ratio" (count ÷ scale) and "today".
    property var bars: []
    readonly property real fullHeight: 120
    readonly property real countHeight: 22
    readonly property int count: bars ? bars.length : 0

    implicitWidth: 320
    implicitHeight: count === 0 ? 96 : fullHeight + countHeight + 30
    Accessible.role: Accessible.Chart
    Accessible.name: "每日学习"

    MtText {
        objectName: "parent-chart-empty"
        visible: chart.count === 0
        anchors.centerIn: parent
        text: "暂无本周数据"
        textStyle: AppTheme.text.bodyMedium
    }

    Row {
        id: columns
        visible: chart.count > 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: chart.fullHeight + chart.countHeight

        Repeater {
            model: chart.bars

            delegate: Item {
                id: column
                required property int index
                required property var modelData
                readonly property real targetHeight: Math.max(0, modelData.ratio) * chart.fullHeight
                // Starts at 0 and grows to its height (and follows later changes) in 500 ms.
                property real barHeight: 0
                Behavior on barHeight {
                    NumberAnimation { duration: 500; easing.type: Easing.OutCubic }
                }
                Component.onCompleted: barHeight = Qt.binding(() => column.targetHeight)

                objectName: "parent-chart-column-" + index
                width: columns.width / chart.count
                height: columns.height
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.label + " " + modelData.count + " 个"

                Text {
                    objectName: "parent-chart-count-" + column.index
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: bar.top
                    anchors.bottomMargin: 4
                    text: column.modelData.count
                    color: column.modelData.today ? AppTheme.palette.deepAccent : AppTheme.palette.secondaryText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    Accessible.ignored: true
                }

                // The day's label below the baseline.
                Text {
                    objectName: "parent-chart-label-" + column.index
                    anchors.top: parent.bottom
                    anchors.topMargin: 8
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: column.modelData.label
                    color: column.modelData.today ? AppTheme.palette.deepAccent : AppTheme.palette.mutedText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 12
                    font.weight: column.modelData.today ? Font.Bold : Font.Normal
                    Accessible.ignored: true
                }

                // A bar with rounded top corners: a rounded box taller than the bar by its corner,
                // whose lower corners fall outside the clip.
                Item {
                    id: bar
                    objectName: "parent-chart-bar-" + column.index
                    readonly property bool today: column.modelData.today === true
                    readonly property color fill: today ? AppTheme.palette.primary
                                                        : Qt.rgba(AppTheme.palette.primary.r, AppTheme.palette.primary.g,
                                                                  AppTheme.palette.primary.b, 0.35)
                    readonly property real corner: Math.min(6, width / 2, height / 2)
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    width: Math.max(8, Math.min(28, column.width * 0.5))
                    height: column.barHeight
                    clip: true
                    Accessible.ignored: true

                    Rectangle {
                        width: parent.width
                        height: parent.height + bar.corner
                        radius: bar.corner
                        color: bar.fill
                        antialiasing: true
                    }
                }
            }
        }
    }

    Rectangle {
        visible: chart.count > 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: columns.bottom
        height: 1
        color: AppTheme.theme.divider.foreground
    }
}
