import QtQuick
import QtQuick.Controls
import Mingtu

// Shown after sign-in while no child is current: the account's children to choose from, and the
// form that creates a child (the first one, or another). Choosing or creating a child makes it
// current; the router then moves on by itself.
MtPageBackground {
    id: root
    objectName: "child-select-page"

    readonly property alias controller: controller

    ChildSelectController {
        id: controller
        auth: AppContext.auth
    }

    Rectangle {
        id: titleBar
        objectName: "child-title-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 60
        color: AppTheme.theme.appBar.background
        z: 1

        MtText {
            objectName: "child-title"
            anchors.centerIn: parent
            text: "选择孩子"
            textStyle: AppTheme.theme.appBar.textStyle
            Accessible.role: Accessible.Heading
        }
        // Another parent signs in with another account.
        MtTextButton {
            objectName: "child-sign-out"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: "退出登录"
            textColor: AppTheme.palette.secondaryText
            enabled: !controller.creating
            onClicked: controller.signOut()
        }
    }

    Flickable {
        id: scroller
        objectName: "child-scroller"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: list.implicitHeight + 2 * 20
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Column {
            id: list
            objectName: "child-list"
            width: Math.min(520, scroller.width - 2 * AppTheme.pagePadding(scroller.width).left)
            x: (scroller.width - width) / 2
            y: 20
            spacing: 14

            // The last failed child operation, with a way to load the list again.
            Rectangle {
                objectName: "child-error"
                visible: controller.childError !== ""
                width: parent.width
                height: errorRow.implicitHeight + 20
                radius: 16
                color: Qt.rgba(AppTheme.theme.colorScheme.error.r, AppTheme.theme.colorScheme.error.g,
                               AppTheme.theme.colorScheme.error.b, 0.07)
                border.width: 1
                border.color: Qt.rgba(AppTheme.theme.colorScheme.error.r, AppTheme.theme.colorScheme.error.g,
                                      AppTheme.theme.colorScheme.error.b, 0.25)

                Row {
                    id: errorRow
                    anchors.verticalCenter: parent.verticalCenter
                    x: 16
                    width: parent.width - 24
                    spacing: 8

                    MtText {
                        objectName: "child-error-text"
                        width: parent.width - reload.width - parent.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        text: controller.childError
                        color: AppTheme.theme.colorScheme.error
                        font.weight: Font.Medium
                    }
                    MtTextButton {
                        id: reload
                        objectName: "child-reload"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "重新加载"
                        onClicked: controller.reload()
                    }
                }
            }

            Repeater {
                objectName: "child-cards"
                model: controller.children

                delegate: MtDrawnButton {
                    id: card
                    required property var modelData
                    readonly property string key: "child-card-" + modelData.id

                    objectName: key
                    width: list.width
                    implicitHeight: 88
                    Accessible.name: controller.displayName(modelData)
                    Accessible.description: controller.ageLine(modelData)
                    onClicked: controller.select(modelData.id)

                    background: MtPanel {
                        radius: AppTheme.theme.card.radius
                        color: card.down ? AppTheme.palette.softPeach
                             : card.hovered ? AppTheme.palette.lightTrack
                             : AppTheme.theme.card.background
                        borderColor: card.visualFocus ? AppTheme.palette.primary : AppTheme.theme.card.borderColor
                    }

                    contentItem: Item {
                        Rectangle {
                            id: avatar
                            x: 18
                            anchors.verticalCenter: parent.verticalCenter
                            width: 52
                            height: 52
                            radius: 26
                            color: AppTheme.palette.softPeach

                            MtGlyph {
                                anchors.centerIn: parent
                                width: 30
                                height: 30
                                name: "face"
                                filled: true
                                color: AppTheme.palette.primary
                            }
                        }

                        Column {
                            anchors.left: avatar.right
                            anchors.leftMargin: 16
                            anchors.right: chevron.left
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4

                            MtText {
                                objectName: card.key + "-name"
                                width: parent.width
                                text: controller.displayName(card.modelData)
                                textStyle: AppTheme.text.titleLarge
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            MtText {
                                objectName: card.key + "-age"
                                width: parent.width
                                visible: text !== ""
                                text: controller.ageLine(card.modelData)
                                textStyle: AppTheme.text.bodyMedium
                            }
                        }

                        MtGlyph {
                            id: chevron
                            anchors.right: parent.right
                            anchors.rightMargin: 20
                            anchors.verticalCenter: parent.verticalCenter
                            width: 22
                            height: 22
                            name: "arrowRight"
                            color: AppTheme.palette.mutedText
                        }
                    }
                }
            }

            Item { width: 1; height: 4 }

            MtPanel {
                objectName: "child-create-panel"
                width: parent.width
                padding: 24

                Column {
                    width: parent.width
                    spacing: 18

                    MtText {
                        objectName: "child-create-heading"
                        width: parent.width
                        text: controller.heading
                        textStyle: AppTheme.text.headlineMedium
                    }
                    MtTextField {
                        objectName: "child-name-input"
                        width: parent.width
                        label: "孩子昵称"
                        maximumLength: 20
                        text: controller.name
                        onTextChanged: controller.name = text
                        onAccepted: controller.create()
                    }
                    MtPrimaryButton {
                        objectName: "child-create"
                        label: controller.createLabel
                        enabled: !controller.creating
                        onClicked: controller.create()
                    }
                }
            }

        }
    }
}
