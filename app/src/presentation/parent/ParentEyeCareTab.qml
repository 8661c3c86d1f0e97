import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mingtu

// "护眼设置": the rest reminder, the daily and per-stretch limits (steps of 5 minutes) and the
// allowed time of day. Changes show at once and are stored by "保存设置".
Item {
    id: root

    property EyeCareSettingsController controller
    // The signed-in account, whose tracing check the switch below sets.
    property var userId: 0

    StrokeTracingSetting {
        id: tracing
        scope: AppContext.scope
        userId: root.userId || 0
    }

    component SliderSetting: Column {
        id: setting
        property string key
        property string title
        property int value
        property int from
        property int to
        signal moved(real value)

        width: parent.width
        spacing: 4

        Item {
            width: parent.width
            height: 28
            MtText {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: setting.title
                color: AppTheme.palette.ink
                font.family: AppTheme.fontFamily
                font.pixelSize: 15
            }
            MtText {
                objectName: "parent-" + setting.key + "-value"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: setting.value + " " + "分钟"
                color: AppTheme.palette.ink
                font.family: AppTheme.fontFamily
                font.pixelSize: 15
                font.weight: Font.Bold
            }
        }
        Slider {
            id: slider
            objectName: "parent-" + setting.key + "-slider"
            width: parent.width
            from: setting.from
            to: setting.to
            stepSize: root.controller.sliderStep
            snapMode: Slider.SnapAlways
            value: setting.value
            Material.accent: AppTheme.palette.primary
            Accessible.name: setting.title
            onMoved: setting.moved(value)

            ToolTip {
                parent: slider.handle
                visible: slider.pressed
                text: slider.value.toFixed(0)
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "parent-eye-care-scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Column {
            id: column
            width: Math.min(scroller.width - 2 * AppTheme.pagePadding(scroller.width).left, 640)
            x: (scroller.width - width) / 2
            y: 20
            spacing: 14

            ParentSectionHeading { text: "休息提醒" }

            MtPanel {
                width: parent.width
                implicitHeight: 80
                padding: 16
                radius: 20

                MtGlyph {
                    id: eye
                    anchors.verticalCenter: parent.verticalCenter
                    width: 26
                    height: 26
                    name: "eye"
                    color: AppTheme.palette.primary
                }
                Column {
                    anchors.left: eye.right
                    anchors.leftMargin: 14
                    anchors.right: reminder.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    MtText {
                        width: parent.width
                        text: "到时提醒休息"
                        color: AppTheme.palette.ink
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.Bold
                    }
                    MtText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: "达到单次学习时长后提醒孩子休息"
                        color: AppTheme.palette.secondaryText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 13
                    }
                }
                Switch {
                    id: reminder
                    objectName: "parent-rest-reminder"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    checked: root.controller.restReminder
                    Material.accent: AppTheme.palette.primary
                    Accessible.name: "到时提醒休息"
                    onToggled: root.controller.restReminder = checked
                }
            }

            ParentSectionHeading { text: "描红检查" }

            MtPanel {
                width: parent.width
                implicitHeight: 80
                padding: 16
                radius: 20

                MtGlyph {
                    id: pencil
                    anchors.verticalCenter: parent.verticalCenter
                    width: 26
                    height: 26
                    name: "pencil"
                    color: AppTheme.palette.primary
                }
                Column {
                    anchors.left: pencil.right
                    anchors.leftMargin: 14
                    anchors.right: strokeAware.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    MtText {
                        width: parent.width
                        text: tracing.label
                        color: AppTheme.palette.ink
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.Bold
                    }
                    MtText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: "按笔顺一笔一笔描，写错的笔会提示重写；立即生效"
                        color: AppTheme.palette.secondaryText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 13
                    }
                }
                Switch {
                    id: strokeAware
                    objectName: "parent-stroke-aware"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    checked: tracing.strokeAware
                    Material.accent: AppTheme.palette.primary
                    Accessible.name: tracing.label
                    onToggled: tracing.strokeAware = checked
                }
            }

            ParentSectionHeading { text: "学习时长管控" }

            MtPanel {
                width: parent.width
                implicitHeight: limits.implicitHeight + topPadding + bottomPadding
                padding: 18
                radius: 20

                Column {
                    id: limits
                    width: parent.width
                    spacing: 12

                    SliderSetting {
                        key: "daily-limit"
                        title: "每日最长学习"
                        value: root.controller.dailyLimit
                        from: root.controller.dailyMinimum
                        to: root.controller.dailyMaximum
                        onMoved: value => root.controller.moveDailyLimit(value)
                    }
                    Rectangle {
                        width: parent.width
                        height: AppTheme.theme.divider.thickness
                        color: AppTheme.theme.divider.foreground
                    }
                    SliderSetting {
                        key: "session-limit"
                        title: "单次最长学习"
                        value: root.controller.sessionLimit
                        from: root.controller.sessionMinimum
                        to: root.controller.sessionMaximum
                        onMoved: value => root.controller.moveSessionLimit(value)
                    }
                }
            }

            ParentSectionHeading { text: "允许使用时段" }

            MtPanel {
                width: parent.width
                implicitHeight: 72
                padding: 16
                radius: 20

                MtText {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: "每日"
                    color: AppTheme.palette.ink
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 15
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Accessible.role: Accessible.Grouping
                    Accessible.name: "每日 " + root.controller.allowedStart + " 至 " + root.controller.allowedEnd
                    MtTextButton {
                        objectName: "parent-allowed-start"
                        text: root.controller.allowedStart
                        textSize: 17
                        Accessible.name: "开始时间 " + root.controller.allowedStart
                        onClicked: picker.openFor("start")
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: " - "
                        color: AppTheme.palette.secondaryText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 17
                        Accessible.ignored: true
                    }
                    MtTextButton {
                        objectName: "parent-allowed-end"
                        text: root.controller.allowedEnd
                        textSize: 17
                        Accessible.name: "结束时间 " + root.controller.allowedEnd
                        onClicked: picker.openFor("end")
                    }
                }
            }

            Item { width: 1; height: 4 }

            MtPrimaryButton {
                objectName: "parent-save-settings"
                label: "保存设置"
                glyph: "check"
                enabled: !root.controller.saving
                onClicked: root.controller.save()
            }
        }
    }

    ParentTimePicker {
        id: picker
        objectName: "parent-time-picker"
        onPicked: (which, hour, minute) => root.controller.setAllowedTime(which, hour, minute)

        function openFor(which) {
            openAt(which, root.controller.pickerHour(which), root.controller.pickerMinute(which))
        }
    }
}
