import QtQuick
import QtQuick.Layouts
import Mingtu

// Today's lesson: its badges and title, what to do now, the mascot's bubble, three figures, the
// four steps of a day and the one main action, which leads to the growth map.
MtPanel {
    id: root

    property HomeController controller
    property bool compact: false

    objectName: "home-hero"
    padding: 20
    gradient: Gradient {
        GradientStop { position: 0; color: "#FFF4E8" }
        GradientStop { position: 1; color: "#FFE2C6" }
    }

    Column {
        width: parent.width
        spacing: 14

        GridLayout {
            width: parent.width
            columns: root.compact ? 1 : 2
            columnSpacing: 12
            rowSpacing: 10

            Column {
                Layout.fillWidth: true
                spacing: 8
                Flow {
                    width: parent.width
                    spacing: 6
                    MtPill {
                        label: "单一主任务"
                        glyph: "star"
                    }
                    MtPill {
                        objectName: "home-course-badge"
                        visible: root.controller.hasPlan
                        label: root.controller.courseBadge
                        glyph: "map"
                        background: AppTheme.palette.surface
                    }
                }
                MtText {
                    objectName: "home-course-title"
                    width: parent.width
                    text: root.controller.courseTitle
                    textStyle: AppTheme.text.displayMedium
                    Accessible.role: Accessible.Heading
                }
                MtText {
                    objectName: "home-hero-line"
                    width: parent.width
                    text: root.controller.heroLine
                    textStyle: AppTheme.text.bodyMedium
                }
                Row {
                    spacing: 6
                    Repeater {
                        model: ["约 10 分钟", "认 → 练 → 写 → 测"]
                        MtPill {
                            required property string modelData
                            label: modelData
                            background: AppTheme.palette.surface
                            foreground: AppTheme.palette.secondaryText
                        }
                    }
                }
            }

            // The mascot's bubble: the asset host's guide, or the packaged mascot.
            Rectangle {
                objectName: "home-mascot-bubble"
                Layout.alignment: root.compact ? Qt.AlignRight : Qt.AlignVCenter
                width: 116
                height: 116
                radius: 58
                color: AppTheme.palette.surface
                border.width: 3
                border.color: "#FFD2A8"
                Accessible.role: Accessible.Graphic
                Accessible.name: "豆豆"
                Image {
                    id: guide
                    anchors.fill: parent
                    anchors.margins: 8
                    source: root.controller.guideUrl
                    sourceSize: Qt.size(200, 200)
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    visible: status === Image.Ready
                }
                Image {
                    objectName: "home-mascot-fallback"
                    anchors.fill: parent
                    anchors.margins: 8
                    visible: guide.status !== Image.Ready
                    source: "assets/images/mascot/doudou_home_idle_v1.webp"
                    sourceSize: Qt.size(200, 200)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    mipmap: true
                }
            }
        }

        Row {
            objectName: "home-metrics"
            width: parent.width
            spacing: 8
            Repeater {
                model: [
                    { label: "待学", value: root.controller.todayNewCount },
                    { label: "待复习", value: root.controller.reviewCount },
                    { label: "游戏", value: root.controller.gamesPlayed }
                ]
                Rectangle {
                    required property var modelData
                    width: (parent.width - 16) / 3
                    height: 64
                    radius: 16
                    color: AppTheme.palette.surface
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label + " " + modelData.value
                    Column {
                        anchors.centerIn: parent
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: modelData.value
                            color: AppTheme.palette.ink
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 22
                            font.weight: Font.Bold
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: modelData.label
                            color: AppTheme.palette.secondaryText
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 13
                        }
                    }
                }
            }
        }

        // The journey strip: four steps, each in a colour of its own, chevrons between them.
        Row {
            id: journey
            objectName: "home-journey-strip"
            readonly property var labels: root.controller.journeySteps(root.compact)
            readonly property var colors: ["#F28C28", "#2F8F7A", "#8E6BBF", "#E95B3F"]
            readonly property real stepWidth: (width - 3 * 20) / 4
            width: parent.width
            Repeater {
                model: 4
                Row {
                    required property int index
                    Column {
                        width: journey.stepWidth
                        spacing: 4
                        Accessible.role: Accessible.StaticText
                        Accessible.name: journey.labels[index]
                        Text {
                            objectName: "home-journey-label-" + index
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: journey.labels[index]
                            color: journey.colors[index]
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.Bold
                        }
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 36
                            height: 36
                            radius: 10
                            color: Qt.rgba(0, 0, 0, 0)
                            border.width: 2
                            border.color: journey.colors[index]
                            Text {
                                anchors.centerIn: parent
                                text: journey.labels[index].charAt(0)
                                color: journey.colors[index]
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 18
                                font.weight: Font.Bold
                            }
                        }
                    }
                    MtGlyph {
                        visible: index < 3
                        y: 30
                        width: 20
                        height: 20
                        name: "chevronRight"
                        color: AppTheme.palette.mutedText
                        Accessible.ignored: true
                    }
                }
            }
        }

        MtPrimaryButton {
            objectName: "home-main-action"
            width: parent.width
            label: root.controller.mainActionLabel
            glyph: "play"
            onClicked: root.controller.open("/map")
        }
    }
}
